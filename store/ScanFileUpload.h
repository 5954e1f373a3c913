// Puts a scan file into the store while it is still being written: a thread
// of its own reads each whole part from the file as the file grows and
// commits it (TScanStore::BeginUpload), so that once the walk ends only the
// last part is left to write. Storing the whole file after the walk, and
// writing it back from SQLite's log at the close, added a third to a scan
// of 1,000,000 files on 15 cores.
//
// The store belongs to the upload's thread from construction until Finish
// or Abandon returns: nobody else may use it meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class TScanStore;

class TScanFileUpload {
public:
    // fd: the file being written, read at the offsets Written reports; the
    // caller keeps owning it. TStoreError when no upload can be begun.
    TScanFileUpload(TScanStore& store, int fd);
    ~TScanFileUpload(); // an upload neither stored nor abandoned is abandoned
    TScanFileUpload(const TScanFileUpload&) = delete;
    TScanFileUpload& operator=(const TScanFileUpload&) = delete;

    // From the thread that writes the file: it now holds total bytes.
    void Written(uint64_t total);
    // Once the file is whole: stops after the part in flight and gives how
    // many parts went in (the rest of the file is for Store to put after
    // them). TStoreError when a part could not be stored.
    int64_t Finish();
    // The scan took the parts (Store returned): nothing is left to remove.
    void Stored() { FStored = true; }
    // Removes the parts from the store: the scan is not to be stored.
    void Abandon() noexcept;

    int64_t Id() const { return FId; }
    // A part could not be stored: the walk may as well stop. Safe at any time.
    bool Failed() const { return FFailed.load(std::memory_order_relaxed); }
    // Why, once Finish or Abandon has returned.
    const std::string& Error() const { return FError; }

private:
    void Work();
    void Stop() noexcept;

    TScanStore& FStore;
    int FFd;
    int64_t FId = 0;
    std::thread FWorker;
    std::mutex FLock;
    std::condition_variable FChanged;
    uint64_t FWritten = 0; // [lock] the file's length so far
    bool FEnd = false;     // [lock]
    int64_t FParts = 0;    // parts stored, the worker's until it stops
    std::string FError;    // the worker's until it stops
    std::atomic<bool> FFailed{false};
    bool FStored = false;
    bool FAbandoned = false;
};
