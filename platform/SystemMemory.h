// Memory straight from the system, for the small-block pools: aligned runs
// that the system may back with large pages, parts of them given back, and
// the C heap's free memory returned. The pools own what they map.
#pragma once

#include <cstddef>

// bytes of zeroed memory aligned to bytes (a power of two); throws
// std::bad_alloc when the system has none.
char* MapAlignedRun(size_t bytes);
// Gives back part of a run, which is not touched again.
void UnmapPart(char* part, size_t bytes) noexcept;
// Makes the pages of a mapped run present without changing what they hold,
// so that its owner may use it meanwhile; where the system cannot, nothing.
void PopulateRun(char* run, size_t bytes) noexcept;
// Returns the C heap's free memory to the system where it can.
void TrimHeap() noexcept;
