#include "VersionDataBuilder.h"

#include <fstream>
#include <stdexcept>

namespace {

void Pad4(TBytes& b) {
    while (b.size() % 4 != 0) b.push_back(0);
}

void PutUInt(TBytes& b, size_t at, uint64_t v, unsigned bytes, bool bigEndian) {
    for (unsigned i = 0; i < bytes; ++i)
        b[at + (bigEndian ? bytes - 1 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TVerNode TVerNode::Text(std::string key, std::string_view text) {
    TVerNode n{std::move(key), TBytes(text.begin(), text.end()), {}};
    n.Value.push_back(0);
    return n;
}

TBytes TVerNode::Bytes() const {
    TBytes b(4, 0);
    b.insert(b.end(), Key.begin(), Key.end());
    b.push_back(0);
    Pad4(b);
    b.insert(b.end(), Value.begin(), Value.end());
    for (const auto& child : Children) {
        Pad4(b);
        const TBytes c = child.Bytes();
        b.insert(b.end(), c.begin(), c.end());
    }
    PutUInt(b, 0, b.size(), 2, false);
    PutUInt(b, 2, Value.size(), 2, false);
    Pad4(b);
    return b;
}

TBytes TranslationValue(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
    TBytes b;
    for (const auto& [language, codePage] : entries)
        for (uint16_t v : {language, codePage}) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
    return b;
}

TBytes MakeElf(std::string_view name, const TBytes& data, TElfOptions o) {
    const size_t ehsize = o.Is64 ? 64 : 52, shentsize = o.Is64 ? 64 : 40;
    const std::string names = std::string("\0.shstrtab\0", 11) + std::string(name) + '\0';
    TBytes b(ehsize, 0);
    const size_t namesOffset = b.size();
    b.insert(b.end(), names.begin(), names.end());
    const size_t dataOffset = b.size();
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 8 != 0) b.push_back(0);
    const size_t shoff = b.size();
    b.resize(shoff + 3 * shentsize, 0); // null section, names, data

    const bool be = o.BigEndian;
    b[0] = 0x7f, b[1] = 'E', b[2] = 'L', b[3] = 'F';
    b[4] = o.Is64 ? 2 : 1, b[5] = be ? 2 : 1, b[6] = 1;
    PutUInt(b, 16, 2, 2, be);  // executable
    PutUInt(b, 18, 62, 2, be); // x86-64; the reader does not look
    PutUInt(b, 20, 1, 4, be);
    if (o.Is64) {
        PutUInt(b, 0x28, shoff, 8, be);
        PutUInt(b, 0x34, ehsize, 2, be);
        PutUInt(b, 0x3A, shentsize, 2, be);
        PutUInt(b, 0x3C, 3, 2, be);
        PutUInt(b, 0x3E, 1, 2, be);
    } else {
        PutUInt(b, 0x20, shoff, 4, be);
        PutUInt(b, 0x28, ehsize, 2, be);
        PutUInt(b, 0x2E, shentsize, 2, be);
        PutUInt(b, 0x30, 3, 2, be);
        PutUInt(b, 0x32, 1, 2, be);
    }
    auto section = [&](size_t index, uint32_t nameAt, uint32_t type, size_t offset, size_t size) {
        const size_t at = shoff + index * shentsize;
        PutUInt(b, at, nameAt, 4, be);
        PutUInt(b, at + 4, type, 4, be);
        PutUInt(b, at + (o.Is64 ? 0x18 : 0x10), offset, o.Is64 ? 8 : 4, be);
        PutUInt(b, at + (o.Is64 ? 0x20 : 0x14), size, o.Is64 ? 8 : 4, be);
    };
    section(1, 1, 3, namesOffset, names.size());     // SHT_STRTAB
    section(2, 11, 1, dataOffset, data.size());      // SHT_PROGBITS
    return b;
}

void WriteFile(const std::string& path, const TBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}
