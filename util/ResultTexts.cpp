#include "util/ResultTexts.h"

#include "platform/PathSeparator.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

std::string ExtensionCaption(std::string_view ext) {
    std::string s(ext);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string RateText(int64_t size, int64_t total) {
    if (total == 0) return {};
    int64_t rate;
    if (size <= std::numeric_limits<int64_t>::max() / 100 &&
        size >= std::numeric_limits<int64_t>::min() / 100) {
        rate = size * 100 / total;
    } else {
        // Beyond 92 PB size * 100 leaves 64 bits; the quotient still fits.
        rate = static_cast<int64_t>(static_cast<long double>(size) * 100.0L /
                                    static_cast<long double>(total));
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 "%%", rate);
    return buf;
}

std::string_view RelativePath(std::string_view path, size_t rootLength) {
    return path.size() < rootLength ? path : path.substr(rootLength);
}

std::string_view FileNamePart(std::string_view path) {
    const size_t p = path.rfind(PathDelim);
    return p == std::string_view::npos ? path : path.substr(p + 1);
}

std::string_view FolderPart(std::string_view path) {
    const size_t p = path.rfind(PathDelim);
    return p == std::string_view::npos ? std::string_view{} : path.substr(0, p + 1);
}
