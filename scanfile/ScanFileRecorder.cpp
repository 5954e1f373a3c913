/*
 * Records a directory walk as scan file events and leaves the writing to a second thread. The
 * walk's calls pack each event with its name into a block; full blocks pass through a bounded
 * queue to the worker, which replays them into FWriter in the same order and returns the emptied
 * blocks for reuse. The lock guards the queue, the free list and the end flag, while the block
 * being filled belongs to the walk alone. Finish sends the last block and completes the output;
 * Cancel, which the destructor also calls, drops what is queued and aborts it.
 */
#include "scanfile/ScanFileRecorder.h"

#include "platform/DirectorySearch.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBlockBytes = 1 << 20;
// Bounds the memory when writing is slower than the walk: with blocks of the usual size, at most 4
// MiB wait in the queue.
constexpr size_t kBlocksInFlight = 4;

// One event as it lies in a block, followed by NameLength bytes of name.
struct TEvent {
    char Kind; // 'R'oot, 'E'ntry, 'D' enter, 'L'eave
    uint8_t Excluded;
    uint16_t Flags;
    int32_t Error;
    uint32_t NameLength;
    uint32_t NLink;
    int64_t Size;
    int64_t DiskSize;
    uint64_t Dev;
    uint64_t Ino;
};

} // namespace

TScanFileRecorder::TScanFileRecorder(TScanFileOutput& output, std::string rootName,
                                     int64_t timestamp)
    : FOutput(output), FWriter(output), FRootName(std::move(rootName)), FTimestamp(timestamp) {
    // Started in the body, when the members set above are ready for Work to use.
    FWorker = std::thread([this] { Work(); });
}

TScanFileRecorder::~TScanFileRecorder() {
    Cancel();
}

void TScanFileRecorder::Put(char kind, const TScanFileItem& item, int error) {
    const TEvent e{kind,      static_cast<uint8_t>(item.Excluded),
                   item.Flags, error,
                   static_cast<uint32_t>(item.Name.size()),
                   item.NLink, item.Size,
                   item.DiskSize, item.Dev,
                   item.Ino};
    const size_t size = sizeof e + item.Name.size();
    // Written in place: the walk's thread pays for every byte here.
    if (FBlock.Capacity - FBlock.Size < size) {
        if (FBlock.Size > 0) Send();
        // Checked again after Send, which may have brought back a used block. An event larger than
        // kBlockBytes gets a block of its own size, so an event is never split between two blocks.
        if (FBlock.Capacity < size) FBlock = TBlock(std::max(size, kBlockBytes));
    }
    char* at = FBlock.Bytes.get() + FBlock.Size;
    std::memcpy(at, &e, sizeof e);
    if (!item.Name.empty()) std::memcpy(at + sizeof e, item.Name.data(), item.Name.size());
    FBlock.Size += size;
}

void TScanFileRecorder::Send() {
    std::unique_lock<std::mutex> lock(FLock);
    // The walk waits here only when the disk cannot keep up.
    FChanged.wait(lock, [this] { return FQueue.size() < kBlocksInFlight; });
    FQueue.push_back(std::move(FBlock));
    // A block used before: its pages are there already, where a new one
    // made the walk's thread fault them in.
    FBlock = {};
    if (!FFree.empty()) {
        FBlock = std::move(FFree.back());
        FFree.pop_back();
    }
    lock.unlock();
    FChanged.notify_all();
}

void TScanFileRecorder::Work() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        // The end flag counts only once the queue is empty, so blocks sent before StopWorker are
        // still replayed.
        FChanged.wait(lock, [this] { return !FQueue.empty() || FEnd; });
        if (FQueue.empty()) return;
        TBlock block = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        FChanged.notify_all();
        // After a failure blocks are still taken and recycled, only not replayed; otherwise the
        // queue would stay full and Send would wait forever.
        if (!FFailed.load(std::memory_order_relaxed)) Replay(block);
        if (FWriter.Failed()) FFailed.store(true, std::memory_order_relaxed);
        block.Size = 0;
        lock.lock();
        // Beyond this many spares the block is simply freed when it goes out of scope.
        if (FFree.size() < kBlocksInFlight) FFree.push_back(std::move(block));
    }
}

void TScanFileRecorder::Replay(const TBlock& block) {
    const char* bytes = block.Bytes.get();
    size_t at = 0;
    while (at + sizeof(TEvent) <= block.Size) {
        TEvent e;
        // Names of any length put the next event at an unaligned place, so it is copied out rather
        // than read through a pointer.
        std::memcpy(&e, bytes + at, sizeof e);
        at += sizeof e;
        TScanFileItem item;
        // The name points into the block and holds only until the block is reused.
        item.Name = std::string_view(bytes + at, e.NameLength);
        at += e.NameLength;
        item.Flags = e.Flags;
        item.Excluded = static_cast<TScanFileExclusion>(e.Excluded);
        item.Size = e.Size;
        item.DiskSize = e.DiskSize;
        item.Dev = e.Dev;
        item.Ino = e.Ino;
        item.NLink = e.NLink;
        switch (e.Kind) {
        case 'R':
            item.Name = {};
            FWriter.Begin(FRootName, item, FTimestamp);
            break;
        case 'E': FWriter.Entry(item); break;
        case 'D': FWriter.Enter(e.Error != 0); break;
        default: FWriter.Leave(); break;
        }
    }
}

void TScanFileRecorder::StopWorker() {
    if (!FWorker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        FEnd = true;
    }
    FChanged.notify_all();
    FWorker.join();
}

void TScanFileRecorder::Root(std::string_view path, int error) {
    TScanFileItem root;
    // The root's device tells readers which entries lie on other filesystems.
    const TFileId id = IdOfPath(std::string(path), true);
    root.Dev = id.Dev;
    root.Ino = id.Ino;
    root.Flags = sfDir;
    if (error != 0) root.Flags |= sfReadError;
    Put('R', root, error);
}

void TScanFileRecorder::Entry(const TDirEntry& entry) {
    TScanFileItem item;
    item.Name = entry.Name;
    item.Dev = entry.Dev;
    item.Ino = entry.Ino;
    if (entry.IsDir && entry.IsReparse) {
        // A directory that is a reparse point is recorded as excluded, without sfDir and without
        // sizes.
        item.Excluded = sxOtherFs;
    } else if (entry.IsDir) {
        // A folder's own sizes, where the search gives them, as ncdu writes them.
        item.Flags = sfDir;
        item.Size = entry.Size;
        item.DiskSize = entry.DiskSize;
    } else if (entry.IsReparse) {
        item.Flags = sfNotReg;
    } else {
        item.Size = entry.Size;
        item.DiskSize = entry.DiskSize;
        item.NLink = entry.Links;
    }
    Put('E', item, 0);
}

void TScanFileRecorder::Enter(int error) {
    Put('D', TScanFileItem(), error);
}

void TScanFileRecorder::Leave() {
    Put('L', TScanFileItem(), 0);
}

bool TScanFileRecorder::Finish() {
    if (FDone) return !FWriter.Failed();
    if (FBlock.Size > 0) Send();
    // Once the worker has been joined, this thread may use FWriter without a lock.
    StopWorker();
    FDone = true;
    return FWriter.Finish();
}

void TScanFileRecorder::Cancel() {
    // After Finish this returns at once, so destroying a finished recorder does not abort its
    // output.
    if (FDone) return;
    {
        // What is still queued is of no use.
        std::lock_guard<std::mutex> lock(FLock);
        FQueue.clear();
    }
    // A block already being replayed is finished first; Abort then runs with no other thread
    // writing.
    StopWorker();
    FDone = true;
    FOutput.Abort();
}
