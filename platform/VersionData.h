// Version data of a file: the block of string table, translation list and
// fixed part that the build embeds in an ELF section of each executable, and
// the lookup of one value inside such a block. Files are outside input: the
// reader never reads past what it has, and allocates nothing of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// The section that holds the version data; cmake/VersionData.cmake writes it.
inline constexpr std::string_view VersionSectionName = ".quorvix.verinfo";

// The block's own length field is 16 bits wide, so nothing larger is version
// data; this also bounds what a caller allocates for it.
inline constexpr uint32_t MaxVersionDataSize = 0xFFFF;

struct TVersionSection {
    uint64_t Offset = 0;
    uint32_t Size = 0;
};

// Reads length bytes at offset of a file; false when they cannot all be read.
using TVersionFileRead = std::function<bool(uint64_t offset, void* buffer, size_t length)>;
// Finds the version section in an ELF file of fileSize bytes read by read.
bool FindVersionSectionIn(const TVersionFileRead& read, uint64_t fileSize,
                          TVersionSection& found);

// Finds the version section in a file image held in memory.
bool FindVersionSection(std::span<const uint8_t> image, TVersionSection& found);

// Size in bytes of the version data of a file, or 0 when it has none or cannot
// be read: anything but a regular ELF file with a readable section of at most
// MaxVersionDataSize bytes. `handle` is written for ReadVersionData.
uint32_t VersionDataSize(const char* fileName, uint32_t& handle);

// Reads the version data of a file into `data` of `size` bytes, the size that
// VersionDataSize gave. False when the file has changed or cannot be read.
bool ReadVersionData(const char* fileName, uint32_t handle, uint32_t size, void* data);

// Looks up a value by its path, such as "\StringFileInfo\041904E3\FileVersion",
// "\VarFileInfo\Translation", or "\" for the fixed part. Keys compare without
// regard to ASCII letter case. On success `value` points into `data` and
// `length` is the value's length in bytes (strings count their zero byte).
bool QueryVersionValue(std::span<const uint8_t> data, std::string_view subBlock,
                       const uint8_t*& value, uint32_t& length);
