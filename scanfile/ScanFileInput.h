// The bytes of a scan file as a reader takes them: from a file or standard
// input ("-"), decompressed when the first bytes are gzip's or zstd's, in
// blocks, so that only a block and the decompressor's window are held. The
// object owns its descriptor (not standard input's) and its decompressor.
#pragma once

#include "scanfile/ScanFileCompression.h"

#include <memory>
#include <string>
#include <string_view>

class TScanFileInput {
public:
    TScanFileInput();
    ~TScanFileInput();
    TScanFileInput(const TScanFileInput&) = delete;
    TScanFileInput& operator=(const TScanFileInput&) = delete;

    // False with Error() set when the file cannot be opened or its first
    // bytes cannot be read. The input's errors leave out the file's name:
    // the reader adds it.
    bool Open(const std::string& path);
    // The next block of the decompressed bytes, valid until the next call;
    // empty at the end of the data and on an error (then Failed()).
    std::string_view Next();
    bool Failed() const { return !FError.empty(); }
    const std::string& Error() const { return FError; }
    bool Compressed() const;
    // After a fault found in the data: whether the compressed data is what
    // is damaged (Error() then says so, with the byte of the file), reading
    // on for a bounded while to find it out.
    bool DamageFound();

private:
    struct TState;
    bool Fail(std::string message);
    bool FillRaw();

    std::unique_ptr<TState> FState;
    std::string FError;
};
