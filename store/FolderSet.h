// A scan's folders packed into one value of the store (a folder set):
// every folder's path below the scanned folder, size and file count, in
// path byte order, each path sharing its prefix with the one before, then
// compressed. The packer works on views the caller owns; the unpacker
// checks every length against the bytes it has, so that a damaged value
// gives a TStoreError and never a wrong list.
//
// Format 1: the byte 1, then one zstd frame (with its content size and
// checksum) holding a varint count and, per folder, the varints shared
// (bytes taken from the previous path) and added, the added bytes, and
// the varints size and files. Varints are unsigned LEB128 of the 64 bits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TFolderSetEntry {
    std::string_view Path; // relative to the scanned folder, its bytes as they are
    int64_t Size;
    int64_t Files;
};

constexpr unsigned char kFolderSetFormat = 1;

// Folders packed by one thread (RunInParts) when a scan's are spelt and
// sorted.
constexpr size_t kFolderSetPart = 4096;

// Sorts entries by path bytes and packs them; the views need only live
// for the call.
std::string PackFolderSet(std::vector<TFolderSetEntry>& entries);

// Calls each with every folder of set, in path byte order; the path's view
// lives until the next call. A set that is damaged or of an unknown format:
// TStoreError naming store (with Refused()), after calls for the folders
// before the fault, which a caller discards.
void UnpackFolderSet(
    std::string_view set, const std::string& store,
    const std::function<void(std::string_view path, int64_t size, int64_t files)>& each);
