#include "platform/TextCompare.h"

#include "platform/LocaleName.h"
#include "platform/Utf8.h"

namespace {

inline unsigned char AsciiLower(unsigned char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

int CompareSlow(std::string_view a, std::string_view b, int32_t i, int32_t j) {
    const auto la = static_cast<int32_t>(a.size());
    const auto lb = static_cast<int32_t>(b.size());
    while (i < la && j < lb) {
        const int32_t ca = NextFolded(a, i);
        const int32_t cb = NextFolded(b, j);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < la) return 1;
    if (j < lb) return -1;
    return 0;
}

} // namespace

int32_t NextFolded(std::string_view s, int32_t& i) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    if (p[i] < 0x80) return AsciiLower(p[i++]);
    const auto len = static_cast<int32_t>(s.size());
    const int32_t start = i;
    int32_t c;
    Utf8Next(p, i, len, c);
    if (c < 0) {
        i = start + 1;
        return kNotUtf8 + p[start];
    }
    return FoldCodePoint(c);
}

void FoldText(std::string_view s, std::string& key) {
    key.clear();
    const auto len = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < len;) {
        const int32_t c = NextFolded(s, i);
        if (c < 0x80) {
            key.push_back(static_cast<char>(c));
        } else if (c >= kNotUtf8) {
            key.push_back('\xFF');
            key.push_back(static_cast<char>(c - kNotUtf8));
        } else {
            uint8_t out[4];
            const int32_t k = Utf8Put(out, static_cast<uint32_t>(c));
            key.append(reinterpret_cast<const char*>(out), static_cast<size_t>(k));
        }
    }
}

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t k = 0;
    for (; k < n; ++k) {
        const auto ca = static_cast<unsigned char>(a[k]);
        const auto cb = static_cast<unsigned char>(b[k]);
        if ((ca | cb) & 0x80) break;
        if (ca != cb) {
            const unsigned char la = AsciiLower(ca), lb = AsciiLower(cb);
            if (la != lb) return la < lb ? -1 : 1;
        }
    }
    if (k == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Everything before k was ASCII on both sides, so k starts a code point in
    // each of them.
    return CompareSlow(a, b, static_cast<int32_t>(k), static_cast<int32_t>(k));
}

bool SplitPosixLocale(std::string_view posixName, TPosixLocaleName& parts) {
    std::string_view name = posixName, modifier;
    if (const size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    name = name.substr(0, name.find('.'));
    parts.Name = name;
    parts.Modifier = modifier;
    parts.Script = modifier == "latin" ? "Latn" : (modifier == "cyrillic" ? "Cyrl" : "");
    return !(name.empty() || name == "C" || name == "POSIX");
}
