#include "storage/SmallBlocks.h"

#include "platform/SystemMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kGranule = 8;
constexpr size_t kClasses = kLargestSmallBlock / kGranule;
// Slabs are aligned to their size, so a block's slab is its address rounded down.
constexpr size_t kSlabBytes = 256 * 1024;
// The huge page size of x86-64 and of most arm64 kernels.
constexpr size_t kRunBytes = 2 * 1024 * 1024;
static_assert(kRunBytes % kSlabBytes == 0);

// The run mapped ahead whose pages no thread has made yet, or null.
std::atomic<char*> gAhead{nullptr};

struct FreeBlock {
    FreeBlock* Next;
};

size_t ClassBytes(size_t cls) {
    return (cls + 1) * kGranule;
}

char* SlabOf(const void* block) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
}

class Pools {
public:
    bool OnOwner() {
        // The owner never changes once set: each thread asks once.
        static thread_local int8_t known = 0; // 1 owner, -1 not
        if (known == 0) known = Claim() ? 1 : -1;
        return known > 0;
    }

    bool Claim() {
        const std::thread::id self = std::this_thread::get_id();
        const std::thread::id owner = FOwner.load(std::memory_order_relaxed);
        if (owner == self) return true;
        if (owner != std::thread::id()) return false;
        std::thread::id none;
        return FOwner.compare_exchange_strong(none, self) || none == self;
    }

    // The owner's side: no lock.
    void* Allocate(size_t cls) {
        if (FFree[cls] == nullptr && FRemotePending.load(std::memory_order_acquire))
            TakeBackRemote();
        if (FreeBlock* b = FFree[cls]) {
            FFree[cls] = b->Next;
            return b;
        }
        const size_t size = ClassBytes(cls);
        if (FLeft < size) NewSlab();
        void* b = FNext;
        FNext += size;
        FLeft -= size;
        return b;
    }
    void Release(void* block, size_t cls) noexcept {
        auto* b = static_cast<FreeBlock*>(block);
        b->Next = FFree[cls];
        FFree[cls] = b;
    }

    // Another thread's side. Its blocks come from the heap at their class's
    // full size, so that the owner may keep one it is given back.
    static void* AllocateForeign(size_t cls) {
        void* p = std::malloc(ClassBytes(cls));
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    void ReleaseForeign(void* block, size_t cls) noexcept {
        std::lock_guard lock(FRemoteLock);
        if (FSlabSet.count(SlabOf(block)) == 0) {
            std::free(block);
            return;
        }
        auto* b = static_cast<FreeBlock*>(block);
        b->Next = FRemote[cls];
        FRemote[cls] = b;
        FRemotePending.store(true, std::memory_order_release);
    }

    void Trim() noexcept {
        gAhead.store(nullptr, std::memory_order_relaxed);
        if (FAhead != nullptr) UnmapPart(FAhead, kRunBytes);
        FAhead = nullptr;
        // Trimming needs a little memory of its own; without it, nothing is trimmed.
        try {
            TrimSlabs();
        } catch (const std::bad_alloc&) {
        }
    }

    void TrimSlabs() {
        TakeBackRemote();
        // Free bytes per slab; a block outside every slab came from the heap.
        std::unordered_map<char*, size_t> freeBytes;
        for (const auto& [base, carved] : FCarved)
            freeBytes.emplace(base, 0);
        for (size_t cls = 0; cls < kClasses; ++cls)
            for (FreeBlock* b = FFree[cls]; b != nullptr; b = b->Next)
                if (auto it = freeBytes.find(SlabOf(b)); it != freeBytes.end())
                    it->second += ClassBytes(cls);
        std::unordered_set<char*> empty;
        for (const auto& [base, carved] : FCarved)
            if (freeBytes[base] == Carved(base, carved)) empty.insert(base);
        for (size_t cls = 0; cls < kClasses; ++cls) {
            FreeBlock** link = &FFree[cls];
            while (FreeBlock* b = *link) {
                char* slab = SlabOf(b);
                if (empty.count(slab) != 0) {
                    *link = b->Next;
                } else if (freeBytes.count(slab) == 0) {
                    *link = b->Next;
                    std::free(b);
                } else {
                    link = &b->Next;
                }
            }
        }
        if (FNext != nullptr && empty.count(SlabOf(FNext - 1)) != 0) {
            FNext = nullptr;
            FLeft = 0;
        }
        std::lock_guard lock(FRemoteLock);
        for (char* slab : empty) {
            FCarved.erase(slab);
            FSlabSet.erase(slab);
            UnmapPart(slab, kSlabBytes);
        }
    }

    size_t SlabBytes() {
        std::lock_guard lock(FRemoteLock);
        return FSlabSet.size() * kSlabBytes;
    }

private:
    // The current slab is carved up to FNext; the others up to where it stopped.
    size_t Carved(char* base, size_t carved) const {
        if (FNext != nullptr && SlabOf(FNext - 1) == base) return kSlabBytes - FLeft;
        return carved;
    }

    void TakeBackRemote() noexcept {
        std::lock_guard lock(FRemoteLock);
        for (size_t cls = 0; cls < kClasses; ++cls) {
            while (FreeBlock* b = FRemote[cls]) {
                FRemote[cls] = b->Next;
                b->Next = FFree[cls];
                FFree[cls] = b;
            }
        }
        FRemotePending.store(false, std::memory_order_relaxed);
    }

    // Straight from the system, so that a freed slab goes back to it. Slabs
    // are cut from runs of kRunBytes that the kernel may back with huge
    // pages: a scan fills hundreds of megabytes, and a fault per 4 KiB page
    // costs it more than the walk of a tenth of its folders.
    char* MapSlab() {
        if (FRunLeft == 0) {
            // The run mapped ahead has had its pages made by another
            // thread (PrepareBlockPools), as far as it got: a new run's
            // first touches fault each huge page in, zeroing 2 MiB at a time
            // on the thread that builds the records.
            char* run = FAhead != nullptr ? FAhead : MapAlignedRun(kRunBytes);
            FAhead = nullptr;
            FRun = run;
            FRunLeft = kRunBytes;
            try {
                FAhead = MapAlignedRun(kRunBytes);
                PopulateAhead(FAhead);
            } catch (const std::bad_alloc&) {
            }
        }
        char* slab = FRun;
        FRun += kSlabBytes;
        FRunLeft -= kSlabBytes;
        return slab;
    }

    // Offers run to PrepareBlockPools. No lock: a run no thread has come to
    // yet is simply replaced by the next one.
    static void PopulateAhead(char* run) noexcept { gAhead.store(run, std::memory_order_release); }

    // The tail of the old slab is small and goes unused.
    void NewSlab() {
        char* slab = MapSlab();
        if (FNext != nullptr) {
            char* old = SlabOf(FNext - 1);
            FCarved[old] = kSlabBytes - FLeft;
        }
        {
            std::lock_guard lock(FRemoteLock);
            FSlabSet.insert(slab);
        }
        FCarved[slab] = 0;
        FNext = slab;
        FLeft = kSlabBytes;
    }

    char* FRun = nullptr;   // the slabs not yet used of the last run
    char* FAhead = nullptr; // the next run, mapped ahead
    size_t FRunLeft = 0;
    std::atomic<std::thread::id> FOwner{};
    FreeBlock* FFree[kClasses] = {};
    char* FNext = nullptr;
    size_t FLeft = 0;
    std::unordered_map<char*, size_t> FCarved; // slab -> bytes carved, for Trim

    std::mutex FRemoteLock;
    std::unordered_set<char*> FSlabSet; // under FRemoteLock
    FreeBlock* FRemote[kClasses] = {};  // under FRemoteLock
    std::atomic<bool> FRemotePending{false};
};

// Built on first use and never destroyed, so blocks released during the
// destruction of other static objects still have a home.
Pools& ThePools() {
    static Pools* pools = new Pools;
    return *pools;
}

// Under the address sanitizer every block comes from the heap, so that it
// sees each block's bounds and lifetime.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

} // namespace

void* AllocateBlock(size_t bytes) {
    if (!kPooled || bytes == 0 || bytes > kLargestSmallBlock) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    const size_t cls = (bytes - 1) / kGranule;
    Pools& pools = ThePools();
    return pools.OnOwner() ? pools.Allocate(cls) : Pools::AllocateForeign(cls);
}

void ReleaseBlock(void* block, size_t bytes) noexcept {
    if (block == nullptr) return;
    if (!kPooled || bytes == 0 || bytes > kLargestSmallBlock) {
        std::free(block);
        return;
    }
    const size_t cls = (bytes - 1) / kGranule;
    Pools& pools = ThePools();
    if (pools.OnOwner())
        pools.Release(block, cls);
    else
        pools.ReleaseForeign(block, cls);
}

void* ResizeBlock(void* block, size_t oldBytes, size_t newBytes) {
    const auto heap = [](size_t bytes) { return !kPooled || bytes > kLargestSmallBlock; };
    if (block != nullptr && heap(oldBytes) && heap(newBytes)) {
        void* p = std::realloc(block, newBytes ? newBytes : 1);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    void* p = AllocateBlock(newBytes);
    if (block != nullptr) {
        std::memcpy(p, block, oldBytes < newBytes ? oldBytes : newBytes);
        ReleaseBlock(block, oldBytes);
    }
    return p;
}

void PrepareBlockPools() noexcept {
    if (gAhead.load(std::memory_order_relaxed) == nullptr) return;
    // The kernel's populate never changes what a page holds, so the owner
    // may use the run at any time, and a run given back meanwhile costs at
    // most the pages of whatever was mapped there since.
    if (char* run = gAhead.exchange(nullptr, std::memory_order_acquire))
        PopulateRun(run, kRunBytes);
}

void TrimBlockPools() noexcept {
    if (kPooled && ThePools().OnOwner()) ThePools().Trim();
    TrimHeap();
}

size_t BlockPoolBytes() noexcept {
    return kPooled ? ThePools().SlabBytes() : 0;
}
