#include "util/ResultTexts.h"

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
