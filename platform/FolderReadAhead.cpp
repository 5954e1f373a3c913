#include "platform/FolderReadAhead.h"

#include "platform/DirectorySearch.h"
#include "platform/FolderHandles.h"
#include "platform/ParallelParts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <thread>

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(2);
// Entries read between two looks at the stop request.
constexpr uint32_t kEntriesPerLook = 64;
// Stats made by one thread when a large folder's are made apart.
constexpr size_t kStatsPerPart = 1024;
constexpr int kMostThreads = 16;
constexpr size_t kReleaseBatch = 64;
constexpr size_t kWorkerStack = 256 * 1024;
// A reader's listing buffer: large enough that most folders take one call.
constexpr int kReadBuffer = 32 * 1024;
constexpr size_t kKeptScratch = 16 * 1024;

// What a stat says of a name, from the search's entry into the listing's.
void TakeStat(TListedEntry& l, const TDirEntry& e) {
    l.Size = e.Size;
    l.DiskSize = e.DiskSize;
    l.Ino = e.Ino;
    l.OwnDev = e.OwnDev;
    l.Links = e.Links;
    l.IsDir = e.IsDir;
    l.IsReparse = e.IsReparse;
}

} // namespace

int TFolderReadAhead::DefaultThreads() {
    const int n = UsableCpus();
    // The walk's thread spends most of its time on records, not reading: a
    // worker for every CPU keeps the listings ahead of it. On a few CPUs a
    // worker that waits (for the lock, a wake-up, the budget) leaves its CPU
    // idle unless another is ready: up to 12 threads there (2 CPUs, real12:
    // 3 threads 2.19 s, 6 threads 2.04 s; 4 CPUs: 5 threads 1.17 s, 12
    // threads 1.11 s), while on 15 CPUs more than one per CPU only contends
    // (16 threads 0.48 s, 24 threads 0.54 s). On one CPU the walk reads
    // alone, as a worker would only take turns with it.
    return n <= 1 ? 1 : std::min(std::max(n + 1, std::min(3 * n, 12)), kMostThreads);
}

TFolderReadAhead::TFolderReadAhead(int threads, std::function<bool()> poll,
                                   std::function<void()> spare)
    : FPoll(std::move(poll)), FSpare(std::move(spare)) {
    // Release runs in the walk's unwinding too: it must not allocate.
    FReleased.reserve(kReleaseBatch);
    FDead.reserve(kReleaseBatch * 4);
    FToFree.reserve(kReleaseBatch * 8);
    if (const long limit = OpenFileLimit(); limit >= 0) {
        // A reader holds up to two descriptors at once: under a very low
        // limit, fewer readers rather than folders that fail to open.
        threads = static_cast<int>(std::clamp<long>((limit - 16) / 4, 1, threads));
        FMaxKeptFds = static_cast<int>(std::clamp<long>(limit / 4 - threads, 4, kKeptFds));
    }
    if (const uint64_t space = AddressSpaceLimit(); space != 0) {
        // Every worker costs address space for its stack and, once it
        // allocates, for a heap arena of its own: under an address-space
        // limit, keep that to a small share of it.
        const unsigned long long perWorker = kWorkerStack + (64ull << 20);
        const auto most = static_cast<long long>(space / 10 / perWorker) + 1;
        threads = static_cast<int>(std::min<long long>(threads, most));
    }
    // Workers only read: a small stack is plenty. A worker that cannot be
    // started leaves more folders to the others and to the walk's thread.
    FWorkers.reserve(threads > 1 ? static_cast<size_t>(threads - 1) : 0);
    pthread_attr_t attr;
    if (threads > 1 && ::pthread_attr_init(&attr) == 0) {
        ::pthread_attr_setstacksize(&attr, kWorkerStack);
        for (int i = 1; i < threads; ++i) {
            pthread_t t;
            if (::pthread_create(&t, &attr, &TFolderReadAhead::WorkerMain, this) != 0) break;
            FWorkers.push_back(t);
        }
        ::pthread_attr_destroy(&attr);
    }
}

void* TFolderReadAhead::WorkerMain(void* self) {
    static_cast<TFolderReadAhead*>(self)->Work();
    return nullptr;
}

TFolderReadAhead::~TFolderReadAhead() {
    {
        std::lock_guard<std::mutex> lk(FLock);
        FCancel = true;
    }
    FWork.notify_all();
    for (pthread_t t : FWorkers)
        ::pthread_join(t, nullptr);
    FreeNodes(FToFree.data(), FToFree.size());
    for (TFolderNode* n = FAll; n != nullptr;) {
        TFolderNode* next = n->ANext;
        if (n->Fd >= 0) CloseFolderFd(n->Fd);
        delete n;
        n = next;
    }
}

TFolderNode* TFolderReadAhead::OpenRoot(const char* path, int& error) {
    TDirectorySearch s;
    error = s.Open(path);
    if (error != 0) return nullptr;
    FRootPath = path;
    auto* node = new TFolderNode;
    node->Name = FRootPath.c_str();
    node->Dev = s.Dev();
    node->Fd = s.ReleaseFd();
    std::lock_guard<std::mutex> lk(FLock);
    node->ANext = FAll;
    if (FAll != nullptr) FAll->APrev = node;
    FAll = node;
    return node;
}

void TFolderReadAhead::Unqueue(TFolderNode* node) {
    if (!node->InQueue) return;
    (node->QPrev ? node->QPrev->QNext : FQueueHead) = node->QNext;
    (node->QNext ? node->QNext->QPrev : FQueueTail) = node->QPrev;
    node->QPrev = node->QNext = nullptr;
    node->InQueue = false;
}

// Under the lock. The root keeps its descriptor: every reopen starts there
// at the latest.
void TFolderReadAhead::MaybeClose(TFolderNode* node) {
    if (node->Parent == nullptr || node->Fd < 0 || node->ToOpen > 0 || node->Users > 0) return;
    CloseFolderFd(node->Fd);
    node->Fd = -1;
    --FKeptFds;
}

// Under the lock: takes node, and each ancestor that waited only for it,
// out of the list, to be freed once the lock is given back.
void TFolderReadAhead::Delete(TFolderNode* node) {
    while (node != nullptr) {
        (node->APrev ? node->APrev->ANext : FAll) = node->ANext;
        if (node->ANext != nullptr) node->ANext->APrev = node->APrev;
        if (node->Fd >= 0 && node->Parent != nullptr) --FKeptFds;
        TFolderNode* parent = node->Parent;
        if (FDead.size() < FDead.capacity()) {
            FDead.push_back(node);
        } else {
            if (node->Fd >= 0) CloseFolderFd(node->Fd);
            delete node;
        }
        node = nullptr;
        if (parent != nullptr && --parent->LiveChildren == 0 && parent->Released) node = parent;
    }
}

void TFolderReadAhead::Release(TFolderNode* node) {
    FReleased.push_back(node);
    if (FReleased.size() >= kReleaseBatch) FreeReleased();
}

void TFolderReadAhead::FreeNodes(TFolderNode* const* nodes, size_t n) noexcept {
    for (size_t i = 0; i < n; ++i) {
        if (nodes[i]->Fd >= 0) CloseFolderFd(nodes[i]->Fd);
        delete nodes[i];
    }
}

void TFolderReadAhead::FreeReleased() {
    // A child still queued or being read refers to its parent's names and
    // descriptor; after a stop the destructor frees what is left.
    {
        std::lock_guard<std::mutex> lk(FLock);
        const bool cancelled = Cancelled();
        for (TFolderNode* node : FReleased) {
            node->Released = true;
            if (node->LiveChildren == 0 && !cancelled) Delete(node);
        }
        // Readers free the listings between two folders: the walk's thread
        // has more to do. It frees them itself when the readers fall behind.
        if (!FWorkers.empty() && FToFree.size() + FDead.size() <= FToFree.capacity()) {
            FToFree.insert(FToFree.end(), FDead.begin(), FDead.end());
            FDead.clear();
        }
    }
    FReleased.clear();
    // Freed outside the lock: the workers wait for it far less.
    FreeNodes(FDead.data(), FDead.size());
    FDead.clear();
}

int TFolderReadAhead::Take(TFolderNode* node) {
    // Most listings are read before the walk asks: no lock for those.
    if (!Cancelled() && node->State.load(std::memory_order_acquire) == TFolderNode::Done)
        return Taken(node);
    std::unique_lock<std::mutex> lk(FLock);
    for (;;) {
        if (Cancelled()) return ECANCELED;
        switch (node->State.load(std::memory_order_relaxed)) {
        case TFolderNode::Done:
            lk.unlock();
            return Taken(node);
        case TFolderNode::Queued:
            node->State = TFolderNode::Reading;
            Read(node, true, lk);
            break;
        case TFolderNode::Reading: {
            FWaitingFor = node;
            FDone.wait_for(lk, kWaitSlice);
            FWaitingFor = nullptr;
            if (node->State == TFolderNode::Done) break;
            lk.unlock();
            const bool stop = FPoll && FPoll();
            lk.lock();
            if (stop) {
                FCancel = true;
                FWork.notify_all();
            }
            break;
        }
        case TFolderNode::Taken:
            return EINVAL;
        }
    }
}

int TFolderReadAhead::Taken(TFolderNode* node) {
    node->State.store(TFolderNode::Taken, std::memory_order_relaxed);
    const size_t after = FAheadBytes.fetch_sub(node->Bytes) - node->Bytes;
    // Workers that found the budget spent go on only once a quarter of it is
    // free again: waking them all for every listing taken costs the walk
    // more than it gains.
    if (FFull.load(std::memory_order_relaxed) && after < kAheadBytes / 4 * 3) {
        // Under the lock, so that no worker is between its look at the
        // budget and its wait.
        std::lock_guard<std::mutex> lk(FLock);
        if (FFull) {
            FFull = false;
            FWork.notify_all();
        }
    }
    if (node->Failure) std::rethrow_exception(node->Failure);
    return node->Error;
}

// What one reader reuses from folder to folder, so that a listing costs one
// allocation of its exact size.
struct TReaderScratch {
    std::vector<TListedEntry> Entries;
    std::vector<char> Names;
    std::vector<TFolderNode*> Children;
    std::vector<const char*> Path;
    std::vector<int> StatErrors;
    char Buffer[kReadBuffer];

    void Clear() {
        Entries.clear();
        Names.clear();
        Children.clear();
    }
    // A very large folder's scratch is not kept for the reader's life.
    void Trim() {
        if (Entries.capacity() > kKeptScratch) std::vector<TListedEntry>().swap(Entries);
        if (Names.capacity() > kKeptScratch * 16) std::vector<char>().swap(Names);
        if (StatErrors.capacity() > kKeptScratch) std::vector<int>().swap(StatErrors);
        if (Children.capacity() > kKeptScratch) std::vector<TFolderNode*>().swap(Children);
    }
};

void TFolderReadAhead::Work() {
    // Not kept per thread (thread_local): with mingw-w64's threads the
    // destructors of thread_local objects run after their storage is gone.
    const auto scratch = std::make_unique<TReaderScratch>();
    std::unique_lock<std::mutex> lk(FLock);
    while (!Cancelled()) {
        if (!FToFree.empty()) {
            TFolderNode* batch[kReleaseBatch];
            const size_t n = std::min(FToFree.size(), kReleaseBatch);
            std::copy(FToFree.end() - static_cast<ptrdiff_t>(n), FToFree.end(), batch);
            FToFree.resize(FToFree.size() - n);
            lk.unlock();
            FreeNodes(batch, n);
            lk.lock();
            continue;
        }
        // The first folder still to read; the ones before it are being read
        // (a few, one per reader).
        TFolderNode* node = FQueueHead;
        while (node != nullptr && node->State != TFolderNode::Queued)
            node = node->QNext;
        if (FFull || FAheadBytes >= kAheadBytes) {
            FFull = true;
            FWork.wait(lk);
            continue;
        }
        if (node == nullptr) {
            FWork.wait(lk);
            continue;
        }
        node->State = TFolderNode::Reading;
        Read(node, false, lk, scratch.get());
    }
}

namespace {

// The scratch of one read: a worker's own, or the walk's thread's, kept in
// the read-ahead. A poll on the walk's thread may run another scan's read in
// its turn: that one gets scratch of its own, in own.
class TScratchLease {
public:
    TScratchLease(TReaderScratch* worker, std::unique_ptr<TReaderScratch>& callers, bool& inUse)
        : FWorker(worker), FCallers(callers), FInUse(inUse) {
        if (FWorker != nullptr) return;
        if (!FCallers) FCallers = std::make_unique<TReaderScratch>();
        if (FInUse)
            FOwn = std::make_unique<TReaderScratch>();
        else
            FInUse = true;
    }
    ~TScratchLease() {
        if (FWorker == nullptr && !FOwn) FInUse = false;
    }
    TScratchLease(const TScratchLease&) = delete;
    TScratchLease& operator=(const TScratchLease&) = delete;
    TReaderScratch& Get() { return FWorker ? *FWorker : FOwn ? *FOwn : *FCallers; }

private:
    TReaderScratch* FWorker;
    std::unique_ptr<TReaderScratch>& FCallers;
    bool& FInUse;
    std::unique_ptr<TReaderScratch> FOwn;
};

} // namespace

// Called with the lock, by the one thread that set node to Reading; gives
// the lock back while it opens and lists, and holds it again on return, so
// that a reader takes the lock twice per folder: to find its path and to
// publish (and pick the next folder).
void TFolderReadAhead::Read(TFolderNode* node, bool onCaller, std::unique_lock<std::mutex>& lk,
                            TReaderScratch* workerScratch) {
    TScratchLease lease(workerScratch, FCallerScratch, FCallerScratchInUse);
    TReaderScratch& scratch = lease.Get();
    scratch.Clear();
    TFolderNode* const base = FindPath(node, scratch.Path);
    lk.unlock();
    if (FSpare && !onCaller) FSpare();
    TDirectorySearch s;
    s.LendBuffer(scratch.Buffer, kReadBuffer);
    int error = 0;
    try {
        error = List(node, base, s, scratch, onCaller);
    } catch (...) {
        for (TFolderNode* c : scratch.Children)
            delete c;
        scratch.Children.clear();
        node->Listing.reset();
        node->Entries = nullptr;
        node->Count = 0;
        node->Names = nullptr;
        node->Failure = std::current_exception();
    }
    Publish(node, s, error, scratch.Children, scratch.Names.size(), base, onCaller, lk);
    // Only once the children are published: a folder of very many
    // sub-folders gives its scratch back.
    scratch.Trim();
}

// Under the lock: the nearest ancestor of node that still has a descriptor,
// kept open for the reader (Users) until Publish, and the names from it down
// to node, node's first; null for the root.
TFolderNode* TFolderReadAhead::FindPath(TFolderNode* node, std::vector<const char*>& names) {
    if (node->Parent == nullptr) return nullptr;
    names.assign(1, node->Name);
    TFolderNode* base = node->Parent;
    while (base->Fd < 0) {
        names.push_back(base->Name);
        base = base->Parent;
    }
    ++base->Users;
    return base;
}

// Without the lock: opens node by the path from base and lists it into its
// Listing, with a new node for each sub-folder in scratch.Children. Gives 0
// or the system's error number of the open.
int TFolderReadAhead::List(TFolderNode* node, TFolderNode* base, TDirectorySearch& s,
                           TReaderScratch& scratch, bool onCaller) {
    int error = 0;
    const std::vector<const char*>& names = scratch.Path;
    if (base == nullptr) {
        error = s.OpenAt(node->Fd, ".", 0);
    } else {
        int at = base->Fd;
        for (size_t i = names.size() - 1; i > 0 && error == 0; --i) {
            const int next = OpenFolderStep(at, names[i]);
            if (next < 0) error = errno;
            if (at != base->Fd) CloseFolderFd(at);
            at = next;
        }
        if (error == 0) error = s.OpenListed(at, names[0], node->Parent->Dev, node->Dev);
        if (at != base->Fd && at >= 0) CloseFolderFd(at);
    }
    if (error != 0) return error;
    std::vector<TListedEntry>& entries = scratch.Entries;
    std::vector<char>& nameChars = scratch.Names;
    // Where a listing holds no sizes, the names come first and the stats
    // after, so that a large folder's are made on several threads.
    const bool apart = TDirectorySearch::StatsApart();
    s.SetNamesOnly(apart);
    TDirEntry e;
    uint32_t sinceLook = 0;
    while (s.Next(e)) {
        TListedEntry l{};
        l.NameOffset = static_cast<uint32_t>(nameChars.size());
        l.NameLength = static_cast<uint32_t>(e.Name.size());
        l.ExtLength = static_cast<uint16_t>(e.ExtLength); // a dirent's length has 16 bits
        l.ExtHash = e.ExtHash;
        TakeStat(l, e);
        // The name's zero byte comes with it.
        nameChars.insert(nameChars.end(), e.Name.data(), e.Name.data() + e.Name.size() + 1);
        entries.push_back(l);
        if (++sinceLook == kEntriesPerLook) {
            sinceLook = 0;
            if (onCaller && FPoll && FPoll()) FCancel = true;
            if (Cancelled()) break;
        }
    }
    if (apart && !Cancelled()) StatListed(s, scratch, onCaller);
    uint32_t folders = 0;
    for (const TListedEntry& l : entries)
        if (l.IsDir && !l.IsReparse) ++folders;
    node->Dev = s.Dev();
    node->ReadError = s.ReadError();
    if (entries.empty()) return 0;
    const size_t entryBytes = entries.size() * sizeof(TListedEntry);
    node->Listing.reset(new char[entryBytes + nameChars.size()]);
    std::memcpy(node->Listing.get() + entryBytes, nameChars.data(), nameChars.size());
    node->Names = node->Listing.get() + entryBytes;
    // Names are in place: the children may point into them.
    scratch.Children.reserve(folders);
    for (TListedEntry& l : entries) {
        if (!l.IsDir || l.IsReparse) continue;
        auto* c = new TFolderNode;
        c->Parent = node;
        c->Name = node->Names + l.NameOffset;
        c->Dev = l.OwnDev;
        l.Child = c;
        scratch.Children.push_back(c);
    }
    std::memcpy(node->Listing.get(), entries.data(), entryBytes);
    node->Entries = reinterpret_cast<const TListedEntry*>(node->Listing.get());
    node->Count = static_cast<uint32_t>(entries.size());
    return 0;
}

// Without the lock: one reader alone would stat a folder of thousands of
// entries while the walk and the other readers wait for it (/usr's man1,
// 18,000 entries, was three quarters of what the walk waited for). The
// entries keep their order; those that vanished go, as Next would drop
// them, and the first error in that order is the folder's.
void TFolderReadAhead::StatListed(TDirectorySearch& s, TReaderScratch& scratch, bool onCaller) {
    std::vector<TListedEntry>& entries = scratch.Entries;
    std::vector<int>& errors = scratch.StatErrors;
    const char* const names = scratch.Names.data();
    errors.assign(entries.size(), 0);
    const std::thread::id caller = std::this_thread::get_id();
    RunInParts(entries.size(), kStatsPerPart, [&](size_t, size_t begin, size_t end) {
        TDirEntry d;
        for (size_t i = begin; i < end; ++i) {
            if ((i - begin) % kEntriesPerLook == kEntriesPerLook - 1) {
                // The poll runs on the walk's thread only.
                if (onCaller && FPoll && std::this_thread::get_id() == caller && FPoll())
                    FCancel = true;
                if (Cancelled()) return;
            }
            TListedEntry& l = entries[i];
            d.Name = std::string_view(names + l.NameOffset, l.NameLength);
            d.IsDir = l.IsDir;
            errors[i] = s.StatApart(d);
            if (errors[i] == 0) TakeStat(l, d);
        }
    });
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (errors[i] == ENOENT) continue;
        if (errors[i] != 0) {
            s.NoteReadError(errors[i]);
            // What the listing says of a folder gives it a record of its own.
            if (!entries[i].IsDir) continue;
        }
        entries[kept++] = entries[i];
    }
    entries.resize(kept);
}

// Called without the lock: gives node's listing, read by s, and its new
// children to the walk and the readers.
void TFolderReadAhead::Publish(TFolderNode* node, TDirectorySearch& s, int error,
                               const std::vector<TFolderNode*>& children, size_t nameBytes,
                               TFolderNode* base, bool onCaller, std::unique_lock<std::mutex>& lk) {
    // The root holds its descriptor from the start.
    const int fd = s.Fd() >= 0 && !children.empty() && node->Parent != nullptr ? s.ReleaseFd() : -1;
    s.Close();

    lk.lock();
    if (base != nullptr) {
        --base->Users;
        --node->Parent->ToOpen;
        MaybeClose(base);
        MaybeClose(node->Parent);
    }
    node->Error = error;
    node->Bytes = node->Count * sizeof(TListedEntry) + (node->Count > 0 ? nameBytes : 0) +
                  children.size() * sizeof(TFolderNode);
    node->ToOpen = static_cast<uint32_t>(children.size());
    node->LiveChildren = node->ToOpen;
    if (fd >= 0) {
        if (FKeptFds < FMaxKeptFds) {
            node->Fd = fd;
            ++FKeptFds;
        } else {
            CloseFolderFd(fd);
        }
    }
    if (!children.empty()) {
        // In the folder's own place in the queue, in listing order: the
        // queue then stays in the walk's order, each folder's sub-folders
        // before its later siblings, and readers take the first.
        TFolderNode* before = node->InQueue ? node->QPrev : nullptr;
        TFolderNode* after = node->InQueue ? node->QNext : FQueueHead;
        for (size_t i = 0; i < children.size(); ++i) {
            TFolderNode* c = children[i];
            c->ANext = FAll;
            if (FAll != nullptr) FAll->APrev = c;
            FAll = c;
            c->InQueue = true;
            c->QPrev = i == 0 ? before : children[i - 1];
            c->QNext = i + 1 < children.size() ? children[i + 1] : after;
        }
        (before ? before->QNext : FQueueHead) = children.front();
        (after ? after->QPrev : FQueueTail) = children.back();
        node->InQueue = false;
        node->QPrev = node->QNext = nullptr;
        // One wake-up per new folder, never more than there are workers:
        // waking them all for every listing costs more than it reads. A
        // worker takes the next folder itself, under the lock it holds now.
        const size_t own = onCaller ? 0 : 1;
        if (!FFull)
            for (size_t i = std::min(children.size() - own, FWorkers.size()); i > 0; --i)
                FWork.notify_one();
    }
    Unqueue(node);
    FAheadBytes += node->Bytes;
    node->State.store(TFolderNode::Done, std::memory_order_release);
    if (FWaitingFor == node) FDone.notify_one();
}
