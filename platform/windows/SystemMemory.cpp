#include "platform/SystemMemory.h"

#include <cstdint>
#include <malloc.h>
#include <new>
#include <windows.h>

// Twice the size is reserved and only the aligned part committed: Windows
// cannot release part of a reservation, and reserved address space costs no
// memory.
char* MapAlignedRun(size_t bytes) {
    void* p = VirtualAlloc(nullptr, 2 * bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr) throw std::bad_alloc();
    char* run = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + bytes - 1) &
                                        ~(bytes - 1));
    if (VirtualAlloc(run, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(p, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
    return run;
}

void UnmapPart(char* part, size_t bytes) noexcept {
    VirtualFree(part, bytes, MEM_DECOMMIT);
}

void TrimHeap() noexcept {
    _heapmin();
}

// Committed memory is made present by its first touch only; a write here
// could race with the owner's, so the run is left as it is.
void PopulateRun(char*, size_t) noexcept {}
