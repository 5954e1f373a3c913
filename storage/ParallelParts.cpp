#include "storage/ParallelParts.h"

#include "platform/FolderHandles.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

void RunInParts(size_t count, size_t least,
                const std::function<void(size_t, size_t)>& part) noexcept {
    least = std::max<size_t>(least, 1);
    const size_t parts =
        count < 2 * least ? 1 : std::min(count / least, static_cast<size_t>(UsableCpus()));
    if (parts <= 1) {
        part(0, count);
        return;
    }
    const size_t each = (count + parts - 1) / parts;
    std::vector<std::thread> threads;
    size_t given = each; // the caller's own part is the first
    try {
        threads.reserve(parts - 1);
        for (; given < count; given += each)
            threads.emplace_back(
                [&part, begin = given, end = std::min(given + each, count)] { part(begin, end); });
    } catch (...) {
        // Without more threads the caller does what is left.
    }
    part(0, std::min(each, count));
    if (given < count) part(given, count);
    for (std::thread& t : threads)
        t.join();
}

void ZeroFill(void* block, size_t bytes) noexcept {
    // Below a few megabytes a thread's start costs more than the pages it
    // would make.
    constexpr size_t kLeast = size_t{2} << 20;
    char* const start = static_cast<char*>(block);
    RunInParts(bytes, kLeast,
               [start](size_t begin, size_t end) { std::memset(start + begin, 0, end - begin); });
}
