#include "platform/ParallelParts.h"

#include "platform/FolderHandles.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

size_t PartsOf(size_t count, size_t least) {
    least = std::max<size_t>(least, 1);
    if (count < 2 * least) return 1;
    return std::min(count / least, static_cast<size_t>(std::max(1, UsableCpus())));
}

void RunInParts(size_t count, size_t least,
                const std::function<void(size_t, size_t, size_t)>& part) {
    const size_t parts = PartsOf(count, least);
    const auto run = [&part, count, parts](size_t i) {
        part(i, count * i / parts, count * (i + 1) / parts);
    };
    if (parts <= 1) {
        run(0);
        return;
    }
    std::mutex lock;
    std::exception_ptr error;
    const auto guarded = [&](size_t i) {
        try {
            run(i);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(lock);
            if (!error) error = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    size_t given = 1; // the caller's own part is the first
    try {
        threads.reserve(parts - 1);
        for (; given < parts; ++given)
            threads.emplace_back(guarded, given);
    } catch (...) {
        // Without more threads the caller does what is left.
    }
    guarded(0);
    for (; given < parts; ++given)
        guarded(given);
    for (std::thread& t : threads)
        t.join();
    if (error) std::rethrow_exception(error);
}

void ZeroFill(void* block, size_t bytes) noexcept {
    // Below a few megabytes a thread's start costs more than the pages it
    // would make.
    constexpr size_t kLeast = size_t{2} << 20;
    char* const start = static_cast<char*>(block);
    RunInParts(bytes, kLeast, [start](size_t, size_t begin, size_t end) {
        std::memset(start + begin, 0, end - begin);
    });
}
