// Reads the folders of a tree ahead of a walk, on a small pool of worker
// threads, and hands each folder's finished listing to the walk when its
// search asks for it (TDirectorySearch over a read-ahead). The walk takes the
// listings in its own order; whatever the workers have done, every listing it
// gets is the folder as it was read once, so the walk's results do not depend
// on the number of workers. The walk's thread owns the read-ahead; workers own
// only the listing they are reading, made with the ordinary heap.
//
// Bounds: listings finished ahead of the walk and not yet taken hold at most
// kAheadBytes (a worker then waits; the walk reads what it needs itself),
// plus the folder each worker is reading; at most kKeptFds descriptors stay
// open for folders whose sub-folders are still to be read (the rest reopen
// relative to their nearest open ancestor), plus two for each reader while
// it opens and reads a folder. Fewer readers start under a low open-file or
// address-space limit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

struct TFolderNode;
struct TReaderScratch;
class TDirectorySearch;

struct TListedEntry {
    uint32_t NameOffset; // into the folder's Names, zero-terminated
    uint32_t NameLength;
    int64_t Size;
    int64_t DiskSize;
    uint64_t Ino;
    uint64_t OwnDev;
    uint32_t Links;
    bool IsDir;
    bool IsReparse;
    TFolderNode* Child; // a folder to descend: its own listing; else null
};

// One folder of the tree, from the moment its parent's listing names it until
// the walk has finished with it.
struct TFolderNode {
    enum TState : uint8_t { Queued, Reading, Done, Taken };

    TFolderNode* Parent = nullptr;
    const char* Name = nullptr; // in the parent's Names; the root's full path
    uint64_t Dev = 0; // as its parent's listing gave it (0: unknown) until it is read
    int Fd = -1;         // kept while sub-folders are still to be opened
    uint32_t ToOpen = 0; // sub-folders not yet opened
    uint32_t Users = 0;  // readers opening a folder relative to Fd
    // Written under the read-ahead's lock, but read by the walk without it
    // once it is Done; Taken is the walk's own.
    std::atomic<TState> State{Queued};
    int Error = 0;
    std::exception_ptr Failure;
    // The listing in one block: Count entries, then their names.
    std::unique_ptr<char[]> Listing;
    const TListedEntry* Entries = nullptr;
    uint32_t Count = 0;
    const char* Names = nullptr;
    size_t Bytes = 0;
    // The queue of folders to read or being read, in the walk's order, and
    // the list of all nodes.
    TFolderNode* QPrev = nullptr;
    TFolderNode* QNext = nullptr;
    TFolderNode* APrev = nullptr;
    TFolderNode* ANext = nullptr;
    uint32_t LiveChildren = 0; // child nodes not yet deleted
    bool InQueue = false;
    bool Released = false;
};

class TFolderReadAhead {
public:
    // A few hundred thousand entries ahead keep every worker busy; more would
    // only add to the memory of a scan.
    static constexpr size_t kAheadBytes = size_t{4} << 20;
    static constexpr int kKeptFds = 256;

    // threads: readers including the calling thread; 1 or less starts no
    // worker (the walk's thread reads every folder itself). poll is called on
    // the calling thread every few milliseconds while it waits or reads;
    // giving true stops the read-ahead (every later Take gives ECANCELED).
    TFolderReadAhead(int threads, std::function<bool()> poll);
    // Cancels and joins the workers, closes every descriptor.
    ~TFolderReadAhead();
    TFolderReadAhead(const TFolderReadAhead&) = delete;
    TFolderReadAhead& operator=(const TFolderReadAhead&) = delete;

    // The node of the scan root, or null with error set.
    TFolderNode* OpenRoot(const char* path, int& error);
    // Waits until node's listing is read (reading it here when no worker has
    // begun it) and gives 0, the system's error number, or ECANCELED once
    // stopped. An exception of the reader is thrown here.
    int Take(TFolderNode* node);
    // The walk is done with node and its listing.
    void Release(TFolderNode* node);

    // The machine's default number of readers.
    static int DefaultThreads();

private:
    static void* WorkerMain(void* self);
    void Work();
    // onCaller: on the walk's thread; else a worker's, with its scratch.
    void Read(TFolderNode* node, bool onCaller, TReaderScratch* workerScratch = nullptr);
    void Publish(TFolderNode* node, TDirectorySearch& search, int error,
                 const std::vector<TFolderNode*>& children, size_t nameBytes);
    int Taken(TFolderNode* node);
    void Unqueue(TFolderNode* node);
    void MaybeClose(TFolderNode* node);
    void Delete(TFolderNode* node);
    void FreeReleased();
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }

    std::function<bool()> FPoll;
    std::mutex FLock;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::atomic<bool> FCancel{false};
    TFolderNode* FQueueHead = nullptr;
    TFolderNode* FQueueTail = nullptr;
    TFolderNode* FAll = nullptr;
    TFolderNode* FWaitingFor = nullptr;
    std::atomic<size_t> FAheadBytes{0};
    // Set by a worker that found the budget spent, under the lock.
    std::atomic<bool> FFull{false};
    // Released by the walk, freed a batch at a time under one lock.
    std::vector<TFolderNode*> FReleased;
    std::vector<TFolderNode*> FDead;
    int FKeptFds = 0;
    int FMaxKeptFds = kKeptFds;
    std::string FRootPath;
    std::vector<pthread_t> FWorkers;
    // The walk's thread's scratch. Not kept per thread (thread_local): with
    // mingw-w64's threads the destructors of thread_local objects run after
    // their storage is gone.
    std::unique_ptr<TReaderScratch> FCallerScratch;
    bool FCallerScratchInUse = false;
};
