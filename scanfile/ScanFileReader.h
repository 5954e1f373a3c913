// The whole-tree reader: a scan file read into a TScanFileTree, every entry
// held at once. Tests, benchmarks and the fuzz target use it; the program
// reads a scan file as its walk goes (ScanFileStream.h), over the same
// parser, so that both give the same faults at the same places. A file that
// is damaged in any way gives an error with the place, and an empty tree:
// never part of one.
#pragma once

#include "scanfile/ScanFileParser.h"
#include "scanfile/ScanFileTree.h"

#include <cstdint>
#include <string>
#include <string_view>

// Reads the file at path ("-": standard input), gzip or zstd compressed when
// its first bytes say so. True with the whole tree, or false with the error
// and an empty tree; damage in compressed data is told as such, without a
// place in the unpacked text.
bool ReadScanFile(const std::string& path, TScanFileTree& tree, TScanFileError& error);

// The same over bytes already in memory; name is used in the error. The
// bytes reach the parser in blocks of at most blockSize, as a file's would.
bool ParseScanFile(std::string_view bytes, std::string_view name, TScanFileTree& tree,
                   TScanFileError& error, size_t blockSize = SIZE_MAX);
