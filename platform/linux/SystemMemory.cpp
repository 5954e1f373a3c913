#include "platform/SystemMemory.h"

#include <cstdint>
#include <malloc.h>
#include <new>
#include <sys/mman.h>

// Twice the size is mapped and the unaligned ends are unmapped again.
char* MapAlignedRun(size_t bytes) {
    void* p = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(p);
    char* run = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + bytes - 1) &
                                        ~(bytes - 1));
    if (run > start) munmap(start, static_cast<size_t>(run - start));
    char* end = start + 2 * bytes;
    if (run + bytes < end) munmap(run + bytes, static_cast<size_t>(end - run - bytes));
    madvise(run, bytes, MADV_HUGEPAGE); // a hint: refused is fine
    return run;
}

void UnmapPart(char* part, size_t bytes) noexcept {
    munmap(part, bytes);
}

void PopulateRun(char* run, size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    constexpr int kPopulateWrite = 23; // Linux 5.14; older kernels refuse it, which is fine
#endif
    madvise(run, bytes, kPopulateWrite);
}

void TrimHeap() noexcept {
    malloc_trim(0);
}
