// The read-ahead's system calls on Linux; the step open is the folder
// search's own (linux/DirectorySearch.cpp).
#include "platform/FolderHandles.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

int UsableCpus() {
    cpu_set_t set;
    int n = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    return n > 0 ? n : 1;
}

long OpenFileLimit() {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long>(rl.rlim_cur);
}

uint64_t AddressSpaceLimit() {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_AS, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<uint64_t>(rl.rlim_cur);
}
