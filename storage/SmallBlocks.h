// Storage for the many small blocks a scan makes: record arrays of a few
// records, nested buffer objects, texts. A scan of a million files makes
// several million of them; the general heap spends 8 to 24 bytes on each,
// these pools about 4. Blocks up to kLargestSmallBlock bytes come from slabs;
// larger ones from the heap. Callers give the size back on release.
//
// The pools belong to the first thread that allocates from them (the one that
// builds the records) and take no lock there. Any other thread may allocate
// and release too: it gets blocks of the heap, and a pool block it releases
// waits under a lock until the owner takes it back. The slabs' memory is
// mapped a run ahead, for another thread to make its pages (PrepareBlockPools).
#pragma once

#include <cstddef>

inline constexpr size_t kLargestSmallBlock = 256;

void* AllocateBlock(size_t bytes);
void ReleaseBlock(void* block, size_t bytes) noexcept;
// Gives a block of newBytes holding the first bytes of block (as many as
// both sizes have) and releases block; large blocks grow or shrink in place
// where the heap can. On failure throws std::bad_alloc and block stays.
void* ResizeBlock(void* block, size_t oldBytes, size_t newBytes);

// Gives the system back every slab whose blocks are all free, and the heap's
// free memory (malloc_trim): for after a scan's records were released. Slabs
// that still hold a live block stay. On a thread other than the pools' owner
// only the heap is trimmed.
void TrimBlockPools() noexcept;

// Has the kernel make the pages of the run mapped ahead, when one waits:
// work for a thread with time to spare (the read-ahead's workers between two
// folders), so that the owner seldom waits for fresh pages. Any thread; never
// changes what the memory holds.
void PrepareBlockPools() noexcept;

// Bytes held in slabs, free blocks included: for tests and measurements.
size_t BlockPoolBytes() noexcept;

// Base for classes whose objects should come from the pools.
struct TPooled {
    static void* operator new(size_t bytes) { return AllocateBlock(bytes); }
    static void operator delete(void* p, size_t bytes) noexcept { ReleaseBlock(p, bytes); }
};
