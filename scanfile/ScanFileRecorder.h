// Writes a scan file while the engine walks: the walk's own listings feed
// the writer (as TFolderAndExtInfo::Observer), so the file costs no second
// copy of the tree. What a live search says of an entry becomes the file's
// marks, in the form that reading the file back gives the same scan: a link
// is "notreg", a mount point an "otherfs" folder, a file with several names
// carries its inode.
//
// The walk's thread only copies each entry into a block; a thread of the
// recorder formats the blocks into the file, so that the walk does not wait
// for the writing. A few blocks at most are in flight.
#pragma once

#include "scan/ScanObserver.h"
#include "scanfile/ScanFileWriter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TScanFileRecorder final : public TScanObserver {
public:
    // rootName: what the file names as the scanned path (ncdu writes it in
    // full); timestamp as TScanFileWriter::Begin takes it.
    TScanFileRecorder(TScanFileOutput& output, std::string rootName, int64_t timestamp = -1);
    ~TScanFileRecorder() override; // an unfinished file is aborted
    TScanFileRecorder(const TScanFileRecorder&) = delete;
    TScanFileRecorder& operator=(const TScanFileRecorder&) = delete;

    void Root(std::string_view path, int error) override;
    void Entry(const TDirEntry& entry) override;
    void Enter(int error) override;
    void Leave() override;

    // Ends the file after a walk that ran to its end; false with Error().
    bool Finish();
    // After a stopped walk: removes the file (see TScanFileOutput::Abort).
    void Cancel();
    // A write failed: the walk may as well stop. Safe during the walk.
    bool Failed() const { return FFailed.load(std::memory_order_relaxed); }
    // Once Finish or Cancel has returned.
    std::string Error() const { return FWriter.Error(); }

private:
    // Events as the walk wrote them, to be replayed into the file.
    struct TBlock {
        std::unique_ptr<char[]> Bytes;
        size_t Size = 0;
        size_t Capacity = 0;
        TBlock() = default;
        explicit TBlock(size_t capacity)
            : Bytes(std::make_unique_for_overwrite<char[]>(capacity)), Capacity(capacity) {}
    };

    void Put(char kind, const TScanFileItem& item, int error);
    void Send();
    void Work();
    void Replay(const TBlock& block);
    void StopWorker();

    TScanFileOutput& FOutput;
    TScanFileWriter FWriter; // the worker's while it runs
    std::string FRootName;
    int64_t FTimestamp;
    TBlock FBlock; // being filled by the walk
    std::thread FWorker;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TBlock> FQueue;
    std::vector<TBlock> FFree; // replayed, to be filled again
    bool FEnd = false;
    bool FDone = false;
    std::atomic<bool> FFailed{false};
};
