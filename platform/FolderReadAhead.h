// Reads the folders of a tree ahead of a walk, on a small pool of worker
// threads, and hands each folder's finished listing to the walk when its
// cursor (TListingCursor) asks for it. The walk takes the listings in its own
// order; whatever the workers have done, every listing it gets is the folder
// as it was read once, so the walk's results do not depend on the number of
// workers. The walk's thread owns the read-ahead; workers own
// only the listing they are reading, made with the ordinary heap, and free
// the listings the walk is done with between two folders.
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
    uint16_t ExtLength; // TDirEntry's, as the reader found them
    uint32_t ExtHash;
    TFolderNode* Child; // a folder to descend: its own listing; else null
};

// One folder of the tree, from the moment its parent's listing names it until
// the walk has finished with it. Who may touch each field:
//   [made]   set by whoever makes the node (OpenRoot, or the reader of the
//            parent before it publishes the parent); read by anyone after.
//   [lock]   only under the read-ahead's lock.
//   [reader] written by the one thread that set State to Reading, before it
//            stores Done (with release); read by the walk once it loads Done
//            (with acquire); unchanged from then on.
struct TFolderNode {
    enum TState : uint8_t { Queued, Reading, Done, Taken };

    TFolderNode* Parent = nullptr; // [made]
    const char* Name = nullptr;    // [made] in the parent's Names; the root's full path
    // [made], then [reader]: as the parent's listing gave it (0: unknown)
    // until the folder is read, then the folder's own.
    uint64_t Dev = 0;
    int Fd = -1;         // [lock] kept while sub-folders are still to be opened
    uint32_t ToOpen = 0; // [lock] sub-folders not yet opened
    uint32_t Users = 0;  // [lock] readers opening a folder relative to Fd
    // Queued -> Reading and Reading -> Done under the lock; Done -> Taken by
    // the walk alone, which may read Done without the lock.
    std::atomic<TState> State{Queued};
    int Error = 0; // [reader], stored under the lock as it publishes
    // [reader] an entry of the listing that could not be stat-ed (see
    // TDirectorySearch::ReadError).
    int ReadError = 0;
    std::exception_ptr Failure; // [reader]
    // [reader] the listing in one block: Count entries, then their names.
    std::unique_ptr<char[]> Listing;
    const TListedEntry* Entries = nullptr;
    uint32_t Count = 0;
    const char* Names = nullptr;
    size_t Bytes = 0; // [reader], stored under the lock as it publishes
    // [lock] the queue of folders to read or being read, in the walk's
    // order, and the list of all nodes.
    TFolderNode* QPrev = nullptr;
    TFolderNode* QNext = nullptr;
    TFolderNode* APrev = nullptr;
    TFolderNode* ANext = nullptr;
    uint32_t LiveChildren = 0; // [lock] child nodes not yet deleted
    bool InQueue = false;      // [lock]
    bool Released = false;     // [lock] the walk is done with it
};

class TFolderReadAhead {
public:
    // Some 200,000 entries ahead: with less, the walk of a tree like /usr
    // waits for its next listing about half of the scan on 15 cores (4 MiB:
    // 0.15 s, 16 MiB: 0.12 s); 32 and 64 MiB read no faster. More would
    // only add to a scan's memory.
    static constexpr size_t kAheadBytes = size_t{16} << 20;
    static constexpr int kKeptFds = 256;

    // threads: readers including the calling thread; 1 or less starts no
    // worker (the walk's thread reads every folder itself). poll is called on
    // the calling thread every few milliseconds while it waits or reads;
    // giving true stops the read-ahead (every later Take gives ECANCELED).
    // spare, when given, is called on the workers between two folders,
    // outside any lock: work of the caller's that any thread may do.
    TFolderReadAhead(int threads, std::function<bool()> poll,
                     std::function<void()> spare = nullptr);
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
    // The three steps of reading a folder: Read finds its path under the
    // lock (FindPath), lists it without (List), and publishes it (Publish).
    // onCaller: on the walk's thread; else a worker's, with its scratch.
    void Read(TFolderNode* node, bool onCaller, std::unique_lock<std::mutex>& lk,
              TReaderScratch* workerScratch = nullptr);
    static TFolderNode* FindPath(TFolderNode* node, std::vector<const char*>& names);
    int List(TFolderNode* node, TFolderNode* base, TDirectorySearch& s, TReaderScratch& scratch,
             bool onCaller);
    // Stats what List listed by name, a large folder's on several threads.
    void StatListed(TDirectorySearch& s, TReaderScratch& scratch, bool onCaller);
    void Publish(TFolderNode* node, TDirectorySearch& search, int error,
                 const std::vector<TFolderNode*>& children, size_t nameBytes, TFolderNode* base,
                 bool onCaller, std::unique_lock<std::mutex>& lk);
    int Taken(TFolderNode* node);
    void Unqueue(TFolderNode* node);
    void MaybeClose(TFolderNode* node);
    void Delete(TFolderNode* node);
    void FreeReleased();
    static void FreeNodes(TFolderNode* const* nodes, size_t n) noexcept;
    bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }

    std::function<bool()> FPoll;
    std::function<void()> FSpare;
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
    // Taken out of the tree, to be freed by the next reader that comes by.
    std::vector<TFolderNode*> FToFree;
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
