// Crafted version data and ELF files for the version reader's tests, written
// independently of the build's own generator so that the two check each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TBytes = std::vector<uint8_t>;

// One node of version data: key, raw value, children.
struct TVerNode {
    std::string Key;
    TBytes Value;
    std::vector<TVerNode> Children;

    // A string value, stored with its zero byte.
    static TVerNode Text(std::string key, std::string_view text);
    TBytes Bytes() const; // padded to a multiple of 4
};

TBytes TranslationValue(std::initializer_list<std::pair<uint16_t, uint16_t>> entries);

struct TElfOptions {
    bool Is64 = true;
    bool BigEndian = false;
};

// A minimal ELF file (header and section table, no program) with the one
// section `name` holding `data`, next to its section-name table.
TBytes MakeElf(std::string_view name, const TBytes& data, TElfOptions options = {});

void WriteFile(const std::string& path, const TBytes& bytes);
