#!/usr/bin/env bash
# Installs the build under a fresh DESTDIR and checks what lands there: the
# file list, the desktop entry, the metainfo, the man pages (lint, and every
# option of --help described), the icons' sizes, the installed programs.
# install_check.sh BUILD_DIR WITH_UI(ON|OFF)
set -euo pipefail
build="$1"
with_ui="$2"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null

id=io.github.quorvix.Quorvix
expected=(
    usr/bin/quorvix-scan
    usr/share/bash-completion/completions/quorvix-scan
    usr/share/doc/quorvix/copyright
    usr/share/man/man1/quorvix-scan.1.gz
)
if [ "$with_ui" = ON ]; then
    expected+=(
        usr/bin/quorvix
        usr/share/applications/$id.desktop
        usr/share/icons/hicolor/scalable/apps/$id.svg
        usr/share/man/man1/quorvix.1.gz
        usr/share/metainfo/$id.metainfo.xml
    )
    for size in 16 24 32 48 64 128 256; do
        expected+=(usr/share/icons/hicolor/${size}x${size}/apps/$id.png)
    done
fi
want="$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)"
have="$(cd "$dest" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$want" != "$have" ]; then
    fail "installed files differ from the expected list:"
    diff <(echo "$want") <(echo "$have") >&2 || true
fi

# A tool's complaint is any line it prints beyond its success line.
quiet() {
    local out
    if ! out="$("$@" 2>&1)"; then
        fail "$*: $out"
    elif [ -n "$out" ]; then
        echo "$out" | grep -Eiv '^(hint:|.*: hint: )|Validation was successful' | grep -q . &&
            fail "$*: $out"
    fi
    return 0
}

pages=(quorvix-scan)
programs=(quorvix-scan)
if [ "$with_ui" = ON ]; then
    quiet desktop-file-validate "$dest/usr/share/applications/$id.desktop"
    quiet appstreamcli validate --no-net "$dest/usr/share/metainfo/$id.metainfo.xml"
    pages+=(quorvix)
    programs+=(quorvix)
    for size in 16 24 32 48 64 128 256; do
        png="$dest/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
        # The width and height are the big-endian words at bytes 16 and 20.
        dims="$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')"
        [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
    done
fi

for page in "${pages[@]}"; do
    man="$dest/usr/share/man/man1/$page.1.gz"
    quiet mandoc -T lint "$man"
    text="$(mandoc -T ascii "$man" | sed 's/.\x08//g')"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        grep -q "^$section" <<<"$text" || fail "$page(1) has no $section section"
    done
    help="$(QT_QPA_PLATFORM=offscreen "$dest/usr/bin/$page" --help)"
    # Every option that --help lists, short and long, in the man page's
    # OPTIONS section.
    described="$(awk '/^OPTIONS/ {on = 1; next} /^[A-Z]/ {on = 0} on' <<<"$text")"
    options="$(grep -oE '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' <<<"$help" | sed 's/^[ ,]*//' | sort -u)"
    [ -n "$options" ] || fail "$page --help lists no option"
    for option in $options; do
        grep -qE -- "(^|[^-a-zA-Z])$option([^-a-zA-Z]|$)" <<<"$described" ||
            fail "$page(1) does not describe $option"
    done
done

for program in "${programs[@]}"; do
    version="$(QT_QPA_PLATFORM=offscreen "$dest/usr/bin/$program" --version)"
    [[ "$version" =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
        fail "$program --version says '$version'"
done

[ "$failures" -eq 0 ]
