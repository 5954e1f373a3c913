#include "storage/SmallBlocks.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t kGranule = 8;
constexpr size_t kClasses = kLargestSmallBlock / kGranule;
constexpr size_t kSlabBytes = 256 * 1024;

struct FreeBlock {
    FreeBlock* Next;
};

class Pools {
public:
    void* Allocate(size_t cls) {
        std::lock_guard lock(FLock);
        if (FreeBlock* b = FFree[cls]) {
            FFree[cls] = b->Next;
            return b;
        }
        const size_t size = (cls + 1) * kGranule;
        if (FLeft < size) NewSlab();
        void* b = FNext;
        FNext += size;
        FLeft -= size;
        return b;
    }
    void Release(void* block, size_t cls) noexcept {
        std::lock_guard lock(FLock);
        auto* b = static_cast<FreeBlock*>(block);
        b->Next = FFree[cls];
        FFree[cls] = b;
    }

private:
    // The tail of the old slab is small and goes unused.
    void NewSlab() {
        char* slab = static_cast<char*>(std::malloc(kSlabBytes));
        if (slab == nullptr) throw std::bad_alloc();
        FSlabs.push_back(slab);
        FNext = slab;
        FLeft = kSlabBytes;
    }

    std::mutex FLock;
    FreeBlock* FFree[kClasses] = {};
    char* FNext = nullptr;
    size_t FLeft = 0;
    std::vector<char*> FSlabs; // kept reachable: the pools live as long as the process
};

// Built on first use and never destroyed, so blocks released during the
// destruction of other static objects still have a home.
Pools& ThePools() {
    static Pools* pools = new Pools;
    return *pools;
}

// Under the sanitizers every block comes from the heap, so that they see
// each block's bounds and lifetime.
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
    return ThePools().Allocate((bytes - 1) / kGranule);
}

void ReleaseBlock(void* block, size_t bytes) noexcept {
    if (block == nullptr) return;
    if (!kPooled || bytes == 0 || bytes > kLargestSmallBlock) {
        std::free(block);
        return;
    }
    ThePools().Release(block, (bytes - 1) / kGranule);
}
