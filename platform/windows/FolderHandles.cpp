// The read-ahead's system calls on Windows; the relative open is the folder
// search's own (windows/DirectorySearch.cpp). Windows has no limit on open
// handles or address space that a process would set for itself.
#include "platform/FolderHandles.h"

#include <windows.h>

int UsableCpus() {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++n;
    return n > 0 ? n : 1;
}

long OpenFileLimit() {
    return -1;
}

uint64_t AddressSpaceLimit() {
    return 0;
}
