// The bytes of a scan file as a writer gives them: to a file or standard
// output ("-"), compressed as the file's name asks (".gz" gzip, ".zst"
// zstd), in blocks handed to a thread of the output's own. The object owns
// its descriptor (unless given one) and its compressor state.
#pragma once

#include "scanfile/ScanFileCompression.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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
    // Called with the bytes written to the descriptor so far, each time more
    // have landed there: on the output's thread, or on the one that calls
    // Finish. Set after opening, before the first Write.
    void OnWritten(std::function<void(uint64_t total)> written);

private:
    struct TState;
    bool Fail(std::string message);
    // Hands a full block to the writing thread, or with last writes the
    // rest and the compressor's end on the caller's thread.
    bool Flush(bool last);

    std::unique_ptr<TState> FState;
    std::string FError;
};
