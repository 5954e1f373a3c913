/*
 * Sorts one set of ranges on the caller's thread and up to threads - 1 others. Run queues the
 * first range and enters Serve, the loop the team's other threads run too; the work called from
 * there may queue further ranges through Hand. FOpen counts waiting and running ranges together,
 * so a thread that finds the queue empty sleeps while FOpen is above zero and leaves once it is
 * zero.
 */
#include "storage/SortTeam.h"

#include "platform/FolderHandles.h"

TSortTeam::TSortTeam(int threads, int32_t ranges, TWork work, const void* context)
    : FWork(work), FContext(context),
      FMostThreads(threads > 1 ? static_cast<size_t>(threads - 1) : 0) {
    FWaiting.reserve(static_cast<size_t>(ranges > 0 ? ranges : 0) + 1);
    FThreads.reserve(FMostThreads);
}

TSortTeam::~TSortTeam() {
    JoinAll();
}

int TSortTeam::MachineThreads() {
    return UsableCpus();
}

void TSortTeam::Run(const TSortRange& first) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FWaiting.push_back(first); // within the room reserved
        ++FOpen;
    }
    Serve();
    JoinAll();
    if (FError) std::rethrow_exception(FError);
}

bool TSortTeam::Hand(const TSortRange& range) noexcept {
    std::lock_guard<std::mutex> lock(FLock);
    if (FFailed.load(std::memory_order_relaxed) || FWaiting.size() == FWaiting.capacity())
        return false;
    FWaiting.push_back(range);
    ++FOpen;
    // FCalled keeps two quick calls from relying on the same sleeper: with one thread idle and
    // already called, 1 > 1 fails, and a new thread is tried instead.
    if (FIdle > FCalled) {
        ++FCalled;
        FWake.notify_one();
    } else if (FThreads.size() < FMostThreads) {
        try {
            FThreads.emplace_back(&TSortTeam::Serve, this);
        } catch (...) {
            // No thread to be had: those at work take the range later.
        }
    }
    return true;
}

void TSortTeam::Serve() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        while (FWaiting.empty() && FOpen > 0) {
            ++FIdle;
            FWake.wait(lock);
            --FIdle;
            if (FCalled > 0) --FCalled;
        }
        if (FWaiting.empty()) return;
        const TSortRange range = FWaiting.back();
        FWaiting.pop_back();
        lock.unlock();
        try {
            if (!FFailed.load(std::memory_order_relaxed)) FWork(FContext, *this, range);
        } catch (...) {
            lock.lock();
            if (!FError) FError = std::current_exception();
            FFailed.store(true, std::memory_order_relaxed);
            // The dropped ranges leave the count here, the one that threw at the shared decrement
            // below: with 3 waiting and 2 running, 5 becomes 2, then 1.
            FOpen -= static_cast<int32_t>(FWaiting.size());
            FWaiting.clear();
            lock.unlock();
        }
        lock.lock();
        if (--FOpen == 0) FWake.notify_all();
    }
}

void TSortTeam::JoinAll() noexcept {
    // Only a range at work hands over more, so once none is open the list
    // of threads stays as it is.
    for (std::thread& t : FThreads)
        if (t.joinable()) t.join();
    FThreads.clear();
}
