#include "platform/VersionData.h"

#include <algorithm>
#include <cstring>

namespace {

// ELF ----------------------------------------------------------------------

constexpr uint32_t ShtNobits = 8;

struct TElfLayout {
    bool Is64 = false;
    bool BigEndian = false;
};

uint64_t ReadUInt(const uint8_t* p, unsigned bytes, bool bigEndian) {
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned shift = 8 * (bigEndian ? bytes - 1 - i : i);
        v |= uint64_t{p[i]} << shift;
    }
    return v;
}

// The one walk over the section headers, for a file and for an image in
// memory alike. `read(offset, buffer, length)` gives false unless it filled the
// whole buffer. Each section costs two reads of a few bytes, and there are at
// most 65535 of them (extended section numbering is not followed: no
// executable comes near that count).
template <class Read>
bool FindSection(const Read& read, uint64_t fileSize, TVersionSection& found) {
    uint8_t ident[64];
    if (!read(0, ident, 52)) return false; // the smaller, 32-bit header
    if (std::memcmp(ident, "\x7f"
                           "ELF",
                    4) != 0)
        return false;
    TElfLayout elf;
    if (ident[4] == 2)
        elf.Is64 = true;
    else if (ident[4] != 1)
        return false;
    if (ident[5] == 2)
        elf.BigEndian = true;
    else if (ident[5] != 1)
        return false;
    if (elf.Is64 && !read(0, ident, 64)) return false;

    const bool be = elf.BigEndian;
    const uint64_t shoff = elf.Is64 ? ReadUInt(ident + 0x28, 8, be) : ReadUInt(ident + 0x20, 4, be);
    const uint64_t shentsize = ReadUInt(ident + (elf.Is64 ? 0x3A : 0x2E), 2, be);
    const uint64_t shnum = ReadUInt(ident + (elf.Is64 ? 0x3C : 0x30), 2, be);
    const uint64_t shstrndx = ReadUInt(ident + (elf.Is64 ? 0x3E : 0x32), 2, be);
    const uint64_t minEntSize = elf.Is64 ? 64 : 40;
    if (shoff == 0 || shnum == 0 || shentsize < minEntSize || shstrndx >= shnum) return false;
    // The table must lie inside the file; this also rules out overflow below.
    if (shoff > fileSize || shnum * shentsize > fileSize - shoff) return false;

    struct TSectionHeader {
        uint64_t Name, Type, Offset, Size;
    };
    auto header = [&](uint64_t index, TSectionHeader& h) {
        uint8_t raw[64];
        if (!read(shoff + index * shentsize, raw, minEntSize)) return false;
        h.Name = ReadUInt(raw, 4, be);
        h.Type = ReadUInt(raw + 4, 4, be);
        h.Offset = elf.Is64 ? ReadUInt(raw + 0x18, 8, be) : ReadUInt(raw + 0x10, 4, be);
        h.Size = elf.Is64 ? ReadUInt(raw + 0x20, 8, be) : ReadUInt(raw + 0x14, 4, be);
        return true;
    };

    TSectionHeader names;
    if (!header(shstrndx, names) || names.Type == ShtNobits) return false;
    if (names.Offset > fileSize || names.Size > fileSize - names.Offset) return false;

    // The name with its terminating zero, compared in one read.
    const size_t wantLen = VersionSectionName.size() + 1;
    uint8_t name[VersionSectionName.size() + 1];
    for (uint64_t i = 0; i < shnum; ++i) {
        TSectionHeader h;
        if (!header(i, h)) return false;
        if (h.Name >= names.Size || names.Size - h.Name < wantLen) continue;
        if (!read(names.Offset + h.Name, name, wantLen)) return false;
        if (std::memcmp(name, VersionSectionName.data(), VersionSectionName.size()) != 0 ||
            name[VersionSectionName.size()] != 0)
            continue;
        // The first section of that name decides.
        if (h.Type == ShtNobits || h.Size == 0 || h.Size > MaxVersionDataSize) return false;
        if (h.Offset > fileSize || h.Size > fileSize - h.Offset) return false;
        found.Offset = h.Offset;
        found.Size = static_cast<uint32_t>(h.Size);
        return true;
    }
    return false;
}

// Version data -------------------------------------------------------------

// One node of the block: 16-bit total length and value length (little-endian),
// the key with its zero byte, padding to a multiple of 4 from the block's
// start, the value, padding, then the children up to the node's end.
struct TNode {
    size_t KeyBegin = 0, KeyEnd = 0; // KeyEnd at the zero byte
    size_t ValueBegin = 0;
    uint32_t ValueLength = 0;
    size_t ChildrenBegin = 0, End = 0;
};

constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Reads the node at `pos`, which must end at or before `limit`.
bool ParseNode(std::span<const uint8_t> data, size_t pos, size_t limit, TNode& node) {
    if (limit > data.size() || pos >= limit || limit - pos < 4) return false;
    const size_t length = data[pos] | size_t{data[pos + 1]} << 8;
    node.ValueLength = data[pos + 2] | uint32_t{data[pos + 3]} << 8;
    if (length < 5 || length > limit - pos) return false;
    node.End = pos + length;
    node.KeyBegin = pos + 4;
    const void* zero = std::memchr(data.data() + node.KeyBegin, 0, node.End - node.KeyBegin);
    if (zero == nullptr) return false;
    node.KeyEnd = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data.data());
    node.ValueBegin = Align4(node.KeyEnd + 1);
    if (node.ValueBegin > node.End || node.ValueLength > node.End - node.ValueBegin) return false;
    node.ChildrenBegin = std::min(Align4(node.ValueBegin + node.ValueLength), node.End);
    return true;
}

bool SameKey(std::span<const uint8_t> data, const TNode& node, std::string_view key) {
    if (node.KeyEnd - node.KeyBegin != key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        auto fold = [](unsigned char c) {
            return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
        };
        if (fold(data[node.KeyBegin + i]) != fold(static_cast<unsigned char>(key[i]))) return false;
    }
    return true;
}

} // namespace

bool FindVersionSectionIn(const TVersionFileRead& read, uint64_t fileSize,
                          TVersionSection& found) {
    return FindSection(read, fileSize, found);
}

bool FindVersionSection(std::span<const uint8_t> image, TVersionSection& found) {
    auto read = [image](uint64_t offset, void* buffer, size_t length) {
        if (offset > image.size() || length > image.size() - offset) return false;
        std::memcpy(buffer, image.data() + offset, length);
        return true;
    };
    return FindSection(read, image.size(), found);
}

bool QueryVersionValue(std::span<const uint8_t> data, std::string_view subBlock,
                       const uint8_t*& value, uint32_t& length) {
    TNode node;
    if (!ParseNode(data, 0, data.size(), node)) return false;

    // Each step moves on by at least four bytes, so the walk ends.
    size_t pos = 0;
    while (pos < subBlock.size()) {
        const size_t sep = subBlock.find('\\', pos);
        const std::string_view key =
            subBlock.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
        pos = sep == std::string_view::npos ? subBlock.size() : sep + 1;
        if (key.empty()) continue;

        bool matched = false;
        for (size_t child = node.ChildrenBegin; child < node.End;) {
            TNode next;
            if (!ParseNode(data, child, node.End, next)) return false;
            if (SameKey(data, next, key)) {
                node = next;
                matched = true;
                break;
            }
            child = Align4(next.End);
        }
        if (!matched) return false;
    }
    value = data.data() + node.ValueBegin;
    length = node.ValueLength;
    return true;
}
