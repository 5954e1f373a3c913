// Version data on Windows: the VERSIONINFO resource, read with
// GetFileVersionInfoW and rewritten in place into the one-byte layout that
// QueryVersionValue reads (keys and texts as UTF-8, binary values as they
// are), so that the lookup above is the same on both systems. The resource
// is outside input like any file: every length is checked before use.
#include "platform/VersionData.h"

#include "platform/windows/WinSystem.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t Align4(size_t n) {
    return (n + 3) & ~size_t{3};
}

uint16_t Word(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

void PutWord(std::vector<uint8_t>& out, size_t at, size_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void Pad4(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The UTF-16 text of units at `at`, up to its zero or `units` units.
std::string TextAt(const std::vector<uint8_t>& d, size_t at, size_t units, size_t& end) {
    std::u16string text;
    end = at;
    while (end + 1 < d.size() && text.size() < units) {
        const auto u = static_cast<char16_t>(Word(d, end));
        end += 2;
        if (u == 0) break;
        text.push_back(u);
    }
    return WideToUtf8(text);
}

// One node from [pos, limit) of the wide block, appended to out. Its header
// is 6 bytes (length, value length, type), then the key, the value (in
// units for a text, bytes otherwise) and the children.
bool Convert(const std::vector<uint8_t>& d, size_t pos, size_t limit, std::vector<uint8_t>& out,
             int depth) {
    if (depth > 8 || pos + 6 > limit) return false;
    const size_t length = Word(d, pos);
    const size_t valueLength = Word(d, pos + 2);
    const bool text = Word(d, pos + 4) == 1;
    if (length < 6 || pos + length > limit) return false;
    const size_t end = pos + length;
    size_t keyEnd;
    const std::string key = TextAt(d, pos + 6, (end - pos - 6) / 2, keyEnd);
    const size_t start = out.size();
    out.resize(start + 4);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    Pad4(out);
    size_t at = Align4(keyEnd);
    size_t valueBytes = 0;
    if (text && valueLength > 0) {
        size_t textEnd;
        const std::string value = TextAt(d, at, valueLength, textEnd);
        out.insert(out.end(), value.begin(), value.end());
        out.push_back(0);
        valueBytes = value.size() + 1;
        at = textEnd > at + valueLength * 2 ? textEnd : at + valueLength * 2;
    } else if (valueLength > 0) {
        if (at + valueLength > end) return false;
        out.insert(out.end(), d.begin() + static_cast<long>(at),
                   d.begin() + static_cast<long>(at + valueLength));
        valueBytes = valueLength;
        at += valueLength;
    }
    for (at = Align4(at); at + 6 <= end; at = Align4(at + Word(d, at))) {
        Pad4(out);
        if (Word(d, at) == 0 || !Convert(d, at, end, out, depth + 1)) break;
    }
    if (out.size() - start > 0xFFFF) return false;
    PutWord(out, start, out.size() - start);
    PutWord(out, start + 2, valueBytes);
    return true;
}

} // namespace

uint32_t VersionDataSize(const char* fileName, uint32_t& handle) {
    handle = 0;
    if (fileName == nullptr) return 0;
    const std::wstring wide = WideOf(fileName);
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &unused);
    // The one-byte form is never larger than the resource it comes from.
    return size > MaxVersionDataSize ? MaxVersionDataSize : size;
}

bool ReadVersionData(const char* fileName, uint32_t, uint32_t size, void* data) {
    if (fileName == nullptr || data == nullptr || size == 0) return false;
    const std::wstring wide = WideOf(fileName);
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return false;
    std::vector<uint8_t> narrow;
    if (!Convert(block, 0, block.size(), narrow, 0) || narrow.size() > size) return false;
    std::memset(data, 0, size);
    std::memcpy(data, narrow.data(), narrow.size());
    return true;
}
