#include "scanfile/ScanFileCompression.h"

#include <cstdint>

namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

TScanFileCompression CompressionOfName(std::string_view path) {
    if (EndsWith(path, ".gz")) return scGzip;
    if (EndsWith(path, ".zst")) return scZstd;
    return scNone;
}

TScanFileCompression CompressionOfData(std::string_view start) {
    const auto byte = [&start](size_t i) { return static_cast<uint8_t>(start[i]); };
    if (start.size() >= 2 && byte(0) == 0x1f && byte(1) == 0x8b) return scGzip;
    if (start.size() >= 4 && byte(1) == 0x2a && byte(2) == 0x4d && byte(3) == 0x18 &&
        (byte(0) & 0xf0) == 0x50)
        return scZstd; // a skippable frame, which only zstd data begins with
    if (start.size() >= 4 && byte(0) == 0x28 && byte(1) == 0xb5 && byte(2) == 0x2f &&
        byte(3) == 0xfd)
        return scZstd;
    return scNone;
}
