// Reads a scan file in ncdu's JSON export format (major version 1, minors 0
// to 2, as ncdu 1.9 and later and gdu write it) into a TScanFileTree. The
// parser streams: it holds one block of input and the folders open at the
// current place, never the document, and it nests by an explicit stack, so
// a tree 100,000 folders deep costs no C++ stack. A file that is damaged in
// any way gives an error with the place, and an empty tree: never part of one.
#pragma once

#include "scanfile/ScanFileTree.h"

#include <cstdint>
#include <string>
#include <string_view>

// Bounds that no real scan comes near; beyond them the file is refused
// rather than exhausting memory.
constexpr size_t kScanFileMaxName = 64 * 1024;    // bytes in one name
constexpr size_t kScanFileMaxDepth = 1024 * 1024; // folders nested in one another
constexpr size_t kScanFileMaxSkipDepth = 1024;    // nesting inside a value the reader skips

struct TScanFileError {
    std::string File;
    // Where the fault was found, in the decompressed data: the byte offset
    // from 0, and line and column from 1 (0 when the file could not be read at all).
    uint64_t Offset = 0;
    uint64_t Line = 0;
    uint64_t Column = 0;
    std::string Message;

    // "FILE:LINE:COLUMN: MESSAGE", or "FILE: MESSAGE" without a place.
    std::string Text() const;
};

// Reads the file at path ("-": standard input), gzip or zstd compressed when
// its first bytes say so. True with the whole tree, or false with the error
// and an empty tree; damage in compressed data is told as such, without a
// place in the unpacked text.
bool ReadScanFile(const std::string& path, TScanFileTree& tree, TScanFileError& error);

// The same over bytes already in memory; name is used in the error. The
// bytes reach the parser in blocks of at most blockSize, as a file's would.
bool ParseScanFile(std::string_view bytes, std::string_view name, TScanFileTree& tree,
                   TScanFileError& error, size_t blockSize = SIZE_MAX);
