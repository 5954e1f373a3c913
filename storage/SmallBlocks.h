// Storage for the many small blocks a scan makes: record arrays of a few
// records, nested buffer objects, texts. A scan of a million files makes
// several million of them; the general heap spends 8 to 24 bytes on each,
// these pools about 4. Blocks up to kLargestSmallBlock bytes come from slabs
// that are kept for reuse until the process ends; larger ones from the heap.
// Callers give the size back on release. Safe from any thread.
#pragma once

#include <cstddef>

inline constexpr size_t kLargestSmallBlock = 256;

void* AllocateBlock(size_t bytes);
void ReleaseBlock(void* block, size_t bytes) noexcept;

// Base for classes whose objects should come from the pools.
struct TPooled {
    static void* operator new(size_t bytes) { return AllocateBlock(bytes); }
    static void operator delete(void* p, size_t bytes) noexcept { ReleaseBlock(p, bytes); }
};
