// The record buffers' sort, over anything that compares and swaps records by
// index (ops.Compare(i, j) < 0 when record i goes first; ops.Swap(i, j)), so
// that a typed buffer gives exactly the order of the general one, only faster.
#pragma once

#include "storage/SortTeam.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

// Raw bytes change places: records own what they hold by their bytes.
template <class Rec> void SwapBytes(Rec* a, Rec* b) {
    unsigned char tmp[sizeof(Rec)];
    std::memcpy(tmp, static_cast<void*>(a), sizeof(Rec));
    std::memcpy(static_cast<void*>(a), static_cast<const void*>(b), sizeof(Rec));
    std::memcpy(static_cast<void*>(b), tmp, sizeof(Rec));
}

template <class Ops> void SiftDownRecords(Ops& ops, int32_t l, int32_t root, int32_t count) {
    for (;;) {
        int32_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && ops.Compare(l + child, l + child + 1) < 0) ++child;
        if (ops.Compare(l + root, l + child) >= 0) return;
        ops.Swap(l + root, l + child);
        root = child;
    }
}

template <class Ops> void HeapSortRecords(Ops& ops, int32_t l, int32_t r) {
    const int32_t count = r - l + 1;
    for (int32_t root = count / 2; root-- > 0;)
        SiftDownRecords(ops, l, root, count);
    for (int32_t last = count - 1; last > 0; --last) {
        ops.Swap(l, l + last);
        SiftDownRecords(ops, l, 0, last);
    }
}

// One partition of l..r around its middle record, which is held by index
// and followed when a swap moves it, so that no record is ever copied. On
// return l..j and i..r are left, each to be sorted on its own.
template <class Ops> void PartitionRecords(Ops& ops, int32_t l, int32_t r, int32_t& i, int32_t& j) {
    i = l;
    j = r;
    int32_t p = l + (r - l) / 2;
    do {
        while (ops.Compare(i, p) < 0)
            ++i;
        while (ops.Compare(j, p) > 0)
            --j;
        if (i <= j) {
            if (i == p)
                p = j;
            else if (j == p)
                p = i;
            ops.Swap(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
}

// The work on l..r, ending in a heap sort once depthLeft levels of partitions
// are spent.
template <class Ops> void SortRecordRange(Ops& ops, int32_t l, int32_t r, int32_t depthLeft) {
    // The smaller part recurses and the larger loops, so the stack stays
    // logarithmic. Levels count along the loop too.
    while (l < r) {
        if (depthLeft-- == 0) {
            HeapSortRecords(ops, l, r);
            return;
        }
        int32_t i, j;
        PartitionRecords(ops, l, r, i, j);
        if (j - l < r - i) {
            if (l < j) SortRecordRange(ops, l, j, depthLeft);
            l = i;
        } else {
            if (i < r) SortRecordRange(ops, i, r, depthLeft);
            r = j;
        }
    }
}

// Ordinary input, ties included, needs at most about 2.7 log2 n levels of
// partitions (the height of a random search tree, 4.3 ln n, which varies by
// a few levels only); input arranged against the middle pivot needs n levels
// and n*n/4 comparisons. The heap sort starts only past 3 log2 n + 16 levels,
// so every ordinary input gets exactly the plain quicksort's order (ties
// included), and hostile input costs at most about that many passes over
// the range before the heap sort's n log n.
inline int32_t SortDepthLimit(int32_t count) {
    int32_t log2 = 0;
    for (int32_t n = count; n > 1; n >>= 1)
        ++log2;
    return 3 * log2 + 16;
}

template <class Ops> void SortRecords(Ops& ops, int32_t count) {
    if (count <= 1) return;
    SortRecordRange(ops, 0, count - 1, SortDepthLimit(count));
}

// Ranges of at least this many records are handed to other threads by
// SortRecordsInParallel; smaller ones stay on the thread that partitioned
// them.
inline constexpr int32_t kSortForkFrom = 8192;

// SortRecordRange on l..r with every part of at least forkFrom records, as a
// partition leaves it, handed to the team's threads.
template <class Ops>
void SortRecordRangeForking(const Ops& ops, TSortTeam& team, int32_t l, int32_t r,
                            int32_t depthLeft, int32_t forkFrom) {
    // The levels, the partitions and the heap sort are SortRecordRange's;
    // only the thread that sorts a part changes.
    while (r - l + 1 >= forkFrom) {
        if (depthLeft-- == 0) {
            HeapSortRecords(ops, l, r);
            return;
        }
        int32_t i, j;
        PartitionRecords(ops, l, r, i, j);
        int32_t a = i, b = r; // the part handed over or sorted here; the other loops
        if (j - l < r - i) {
            a = l;
            b = j;
            l = i;
        } else {
            r = j;
        }
        if (b - a + 1 < forkFrom || !team.Hand({a, b, depthLeft}))
            if (a < b) SortRecordRange(ops, a, b, depthLeft);
    }
    if (l < r) SortRecordRange(ops, l, r, depthLeft);
}

// SortRecords' order exactly, ties included, on up to threads threads (the
// caller's among them; 0 for one per CPU this process may use). ops.Compare
// and ops.Swap run on several threads at once, over disjoint ranges. An
// exception of theirs is rethrown here once every thread has stopped;
// without memory for the team the caller sorts alone, and with fewer
// threads than asked when the system gives no more.
template <class Ops>
void SortRecordsInParallel(const Ops& ops, int32_t count, int threads,
                           int32_t forkFrom = kSortForkFrom) {
    if (forkFrom < 2) forkFrom = 2;
    if (count >= 2 * forkFrom && threads == 0) threads = TSortTeam::MachineThreads();
    if (threads <= 1 || count < 2 * forkFrom) {
        SortRecords(ops, count);
        return;
    }
    struct TContext {
        const Ops& Records;
        int32_t ForkFrom;
    } context{ops, forkFrom};
    const TSortTeam::TWork work = [](const void* c, TSortTeam& team, const TSortRange& range) {
        const auto& ctx = *static_cast<const TContext*>(c);
        SortRecordRangeForking(ctx.Records, team, range.L, range.R, range.DepthLeft, ctx.ForkFrom);
    };
    std::optional<TSortTeam> team;
    try {
        team.emplace(threads, count / forkFrom, work, &context);
    } catch (const std::bad_alloc&) {
        SortRecords(ops, count);
        return;
    }
    team->Run({0, count - 1, SortDepthLimit(count)});
}
