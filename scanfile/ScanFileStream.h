// The bytes of a scan file, plain or compressed: read as its first bytes say,
// written as its name says (".gz" for gzip, ".zst" for zstd), in blocks so
// that neither side holds
// more than a block and the compressor's window. "-" stands for standard
// input or output. Each object owns its descriptor and compressor state.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

enum TScanFileCompression { scNone, scGzip, scZstd };

// By the file's name: ".gz" gzip, ".zst" zstd, anything else none.
TScanFileCompression CompressionOfName(std::string_view path);
// By the data's first bytes: gzip's or zstd's magic number, else none.
TScanFileCompression CompressionOfData(std::string_view start);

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

class TScanFileOutput {
public:
    TScanFileOutput();
    ~TScanFileOutput(); // an output neither finished nor aborted is aborted
    TScanFileOutput(const TScanFileOutput&) = delete;
    TScanFileOutput& operator=(const TScanFileOutput&) = delete;

    // Creates or truncates the file (mode 0666 less the umask).
    bool Open(const std::string& path);
    // Writes onto an open descriptor that the caller keeps owning.
    bool OpenDescriptor(int fd, TScanFileCompression compression, std::string name);
    // After the first failure every call does nothing and gives false.
    bool Write(std::string_view bytes);
    // Flushes the compressor and closes the file; false on any write error.
    bool Finish();
    // Closes and removes a file that this object created, so that no
    // incomplete scan is left that looks like a whole one.
    void Abort();
    bool Failed() const { return !FError.empty(); }
    const std::string& Error() const { return FError; }

private:
    struct TState;
    bool Fail(std::string message);
    // Hands a full block to the writing thread, or with last writes the
    // rest and the compressor's end on the caller's thread.
    bool Flush(bool last);

    std::unique_ptr<TState> FState;
    std::string FError;
};
