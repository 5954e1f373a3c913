#include "util/ResultTexts.h"

#include "util/usutl.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iterator>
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

std::string BinarySizeText(int64_t size) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    const std::string atLeast = size == std::numeric_limits<int64_t>::max() ? "at least " : "";
    char buf[48];
    if (size < 1024) {
        std::snprintf(buf, sizeof buf, "%" PRId64 " B", size);
        return atLeast + buf;
    }
    double value = static_cast<double>(size) / 1024.0;
    size_t unit = 0;
    // 1,048,575 bytes reads 1.0 MiB, not 1024.0 KiB.
    while (value >= 1023.95 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    // Whole tenths, so that the C library's locale cannot change the point.
    const long long tenths = std::llround(value * 10.0);
    std::snprintf(buf, sizeof buf, "%lld.%lld %s", tenths / 10, tenths % 10, units[unit]);
    return atLeast + buf;
}

std::string ByteCountText(int64_t size) {
    return size == 1 ? "1 byte" : IntToThousands(size) + " bytes";
}
