// The threads of one parallel sort (SortRecordsInParallel, RecordSort.h):
// ranges handed over are taken by whichever thread is free first, the
// caller's included. The team owns its threads; every one of them has ended
// when Run returns or throws. Which thread sorts a range never changes the
// result: ranges handed over are disjoint and each is sorted by the same
// code whichever thread takes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

struct TSortRange {
    int32_t L;
    int32_t R;
    int32_t DepthLeft;
};

class TSortTeam {
public:
    // work(context, team, range) sorts range, handing parts of it to the
    // team as it likes. threads: the most threads at work, the caller's
    // included; at most ranges ranges are ever waiting at once. Throws
    // std::bad_alloc when there is no memory for the team.
    using TWork = void (*)(const void* context, TSortTeam& team, const TSortRange& range);
    TSortTeam(int threads, int32_t ranges, TWork work, const void* context);
    ~TSortTeam();
    TSortTeam(const TSortTeam&) = delete;
    TSortTeam& operator=(const TSortTeam&) = delete;

    // Sorts first and everything handed over meanwhile on this thread and
    // the team's; the first exception any of them threw is rethrown here
    // once all have stopped.
    void Run(const TSortRange& first);
    // False when the range cannot wait (no room left): the caller sorts it
    // itself then. A thread is started for it when none is idle, as long
    // as the system gives one.
    bool Hand(const TSortRange& range) noexcept;

    // The CPUs this process may use: the threads a sort's caller asks for.
    static int MachineThreads();

private:
    void Serve();
    void JoinAll() noexcept;

    const TWork FWork;
    const void* const FContext;
    const size_t FMostThreads; // besides the caller's
    // All below guarded by FLock, except FFailed.
    std::mutex FLock;
    std::condition_variable FWake;
    std::vector<TSortRange> FWaiting;  // reserved ahead: never grows
    std::vector<std::thread> FThreads; // reserved ahead: never grows
    int32_t FOpen = 0;                 // handed over and not finished, those at work included
    int32_t FIdle = 0;                 // threads waiting for a range
    int32_t FCalled = 0;               // of those, woken for a range and not yet up
    std::exception_ptr FError;
    // Set on the first exception: the ranges still waiting are dropped.
    std::atomic<bool> FFailed{false};
};
