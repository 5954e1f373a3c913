// The program that the desktop registers for a type of document or address:
// the default application for a MIME type (such as x-scheme-handler/http) as
// freedesktop.org's mime-apps and desktop-entry rules find it, with its Exec
// line split into arguments once. Read anew on every call; nothing is kept.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TDesktopHandler {
    std::string DesktopId; // such as "firefox.desktop"
    std::string File;      // the desktop entry that was read
    // The Exec line's arguments, its own escapes and quoting undone and its
    // field codes still in them; empty when the entry has no command.
    std::vector<std::string> Exec;
};

// The default application for a MIME type, or none. Asks, in this order:
// [Default Applications] of every mimeapps.list (the desktop-specific ones by
// XDG_CURRENT_DESKTOP first in each folder; config home, config dirs, data
// home, data dirs); then the entries associated with the type: the lists'
// [Added Associations], then the entries whose MimeType holds it (each
// applications folder's mimeinfo.cache, then the folders' own entries), less
// the lists' [Removed Associations]. An entry that is hidden, or whose TryExec
// or Exec program is not installed, is passed over; one without an Exec is
// still the one found, and cannot start. An entry for which PassOver returns
// true is passed over as well, wherever it stands.
using TPassOver = std::function<bool(const TDesktopHandler&)>;
std::optional<TDesktopHandler> DefaultHandler(std::string_view mimeType,
                                              const TPassOver& passOver = {});

// Whether the entry's command starts the program that is running now (the
// same file as /proc/self/exe), whatever the entry is called.
bool RunsThisProgram(const TDesktopHandler& handler);

// An Exec value as a desktop entry holds it (\s, \n, \t, \r, \\ escapes, then
// double-quote quoting) split into arguments.
std::vector<std::string> ParseExec(std::string_view value);

// The command to run for `arg`: the program as it stands, then the arguments
// with the first %u, %U, %f or %F replaced by `arg` and %% by a percent sign;
// every other field code is dropped, and an argument that was only dropped
// codes goes. Without such a field code `arg` comes last. Whatever it holds,
// `arg` stays within its one argument.
std::vector<std::string> ExecArguments(const std::vector<std::string>& exec, std::string_view arg);
