// Which compression a scan file's bytes carry: written as the file's name
// asks, read as the data's first bytes say, so that a renamed file or
// standard input still reads.
#pragma once

#include <string_view>

enum TScanFileCompression { scNone, scGzip, scZstd };

// By the file's name: ".gz" gzip, ".zst" zstd, anything else none.
TScanFileCompression CompressionOfName(std::string_view path);
// By the data's first bytes: gzip's or zstd's magic number, else none.
TScanFileCompression CompressionOfData(std::string_view start);
