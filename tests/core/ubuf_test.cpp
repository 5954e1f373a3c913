#include "storage/ubuf.h"

#include "platform/ParallelParts.h"
#include "tests/core/SortAdversary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Records of one int, ordered ascending; counts the slots it prepares and
// releases so that ownership slips show.
class IntBuffer final : public TBuffer {
public:
    explicit IntBuffer(int16_t denominator = 2) : TBuffer(sizeof(int)) {
        GrowDenominator = denominator;
    }
    ~IntBuffer() override { ReleaseStorage(); }
    int* Items = nullptr;
    int64_t Live = 0; // prepared minus released slots
    mutable int64_t Comparisons = 0;
    void** DataPointer() override { return reinterpret_cast<void**>(&Items); }
    void ManageRecords(void* r, TRecordAction a, int32_t n) override {
        if (a == TRecordAction::raInitialize) {
            std::memset(r, 0, static_cast<size_t>(n) * sizeof(int));
            Live += n;
        } else {
            Live -= n;
        }
    }
    int32_t Compare(const void* a, const void* b) const override {
        ++Comparisons;
        const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    void Fill(const std::vector<int>& v) {
        for (int x : v) {
            Add();
            Items[LastIndex()] = x;
        }
    }
    std::vector<int> Values() const { return std::vector<int>(Items, Items + Count()); }
};

struct KeyTag {
    int Key;
    int Tag;
};

// Ordered by key alone, so ties show which records the sort moved.
class KeyTagBuffer final : public TRecordBuffer<KeyTagBuffer, KeyTag> {
public:
    static void ManageSlots(KeyTag* r, TRecordAction a, int32_t n) {
        if (a == TRecordAction::raInitialize) std::memset(r, 0, static_cast<size_t>(n) * sizeof *r);
    }
    int32_t Compare(const void* a, const void* b) const override {
        const int x = static_cast<const KeyTag*>(a)->Key, y = static_cast<const KeyTag*>(b)->Key;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

} // namespace

TEST(TBuffer, NewBufferIsEmpty) {
    IntBuffer b;
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.LastIndex(), -1);
    EXPECT_EQ(b.Capacity(), 0);
    int key = 5, index = -7;
    EXPECT_FALSE(b.Find(&key, index));
    EXPECT_EQ(index, 0);
    b.Sort();
    b.Clear();
    EXPECT_EQ(b.Capacity(), 0);
}

TEST(TBuffer, CapacityGrowsByTheSpareFraction) {
    const struct {
        int16_t denominator;
        std::vector<int32_t> capacities;
    } cases[] = {
        {4, {1, 2, 3, 4, 5, 7, 10, 13, 17, 22, 28, 36, 46, 58, 73, 92, 116, 146}},
        {2, {1, 2, 3, 6, 10, 16, 25, 39, 60, 91, 138}},
    };
    for (const auto& c : cases) {
        IntBuffer b(c.denominator);
        std::vector<int32_t> seen;
        while (seen.size() < c.capacities.size()) {
            b.Add();
            if (seen.empty() || seen.back() != b.Capacity()) seen.push_back(b.Capacity());
        }
        EXPECT_EQ(seen, c.capacities) << "denominator " << c.denominator;
        EXPECT_EQ(b.Live, b.Capacity()) << "every slot, spare ones too, holds a prepared record";
    }
}

TEST(TBuffer, SetCount) {
    IntBuffer b(4);
    b.SetCount(100);
    EXPECT_EQ(b.Capacity(), 100);
    b.SetCount(101);
    EXPECT_EQ(b.Capacity(), 126);
    b.SetCount(101);
    b.SetCount(-1);
    EXPECT_EQ(b.Count(), 101);
    b.Items[50] = 9;
    b.SetCount(10);
    EXPECT_EQ(b.Capacity(), 126);
    b.SetCount(60);
    EXPECT_EQ(b.Items[50], 0) << "records given up and taken again are empty";
    EXPECT_EQ(b.Live, 126);
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Capacity(), 126);
}

TEST(TBuffer, InsertShiftsAndPreparesEmptyRecords) {
    IntBuffer b;
    b.Fill({1, 2, 3});
    b.Insert(1, 2);
    EXPECT_EQ(b.Values(), (std::vector<int>{1, 0, 0, 2, 3}));
    b.Insert(b.Count(), 1);
    EXPECT_EQ(b.Values(), (std::vector<int>{1, 0, 0, 2, 3, 0}));
    b.Insert(0, 0);
    b.Insert(0, -3);
    EXPECT_EQ(b.Count(), 6);
    EXPECT_EQ(b.Live, b.Capacity());
}

TEST(TBuffer, FindGivesTheInsertionPlace) {
    IntBuffer b;
    b.Fill({10, 20, 30, 40});
    const struct {
        int key;
        bool found;
        int32_t index;
    } cases[] = {{5, false, 0}, {10, true, 0}, {25, false, 2}, {40, true, 3}, {45, false, 4}};
    for (const auto& c : cases) {
        int32_t index = -1;
        EXPECT_EQ(b.Find(&c.key, index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
}

TEST(TBuffer, SortOrdersAndEndsOnTies) {
    const std::vector<std::vector<int>> inputs = {
        {2, 1}, {1, 2}, {5, 5, 5, 5, 5}, {3, 9, 1, 7, 5, 5, 0, 8, 2, 6, 4}, {}, {1}};
    for (const auto& in : inputs) {
        IntBuffer b;
        b.Fill(in);
        b.Sort();
        std::vector<int> expected = in;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(b.Values(), expected);
    }
    IntBuffer big;
    std::vector<int> values;
    for (int i = 0; i < 5000; ++i)
        values.push_back((i * 7919) % 1000);
    big.Fill(values);
    big.Sort();
    EXPECT_TRUE(std::is_sorted(big.Items, big.Items + big.Count()));
}

TEST(TBuffer, MemorySizeCountsEverySlot) {
    IntBuffer b;
    b.SetCount(10);
    EXPECT_GE(b.MemorySize(), static_cast<int64_t>(10 * sizeof(int)));
}

TEST(TCharBuffer, BuildsTextByInsertion) {
    TCharBuffer b;
    EXPECT_EQ(b.AsString(), "");
    b.InsertText(0, "/");
    b.InsertText(0, "docs");
    b.InsertText(0, "/");
    b.InsertText(0, "home");
    b.InsertText(0, "");
    EXPECT_EQ(b.AsString(), "home/docs/");
    b.InsertChars(4, "\0x", 2);
    EXPECT_EQ(b.AsString(), std::string("home\0x/docs/", 12)) << "zero bytes stay in the text";
}

TEST(TBuffer, SortStaysNearNLogNOnInputsBuiltToDefeatIt) {
    constexpr int32_t n = 100000;
    const double bound = 8.0 * n * std::log2(n); // a quadratic run needs ~n*n/4
    TSortAdversary adversary(n);
    adversary.Sort();
    EXPECT_LT(static_cast<double>(adversary.Comparisons), bound) << "while the input was made";

    // The input the adversary fixed, sorted afresh, and two classic shapes.
    std::vector<int> organPipe, sawTooth;
    for (int i = 0; i < n; ++i) {
        organPipe.push_back(i < n / 2 ? i : n - i);
        sawTooth.push_back(i % 317);
    }
    const struct {
        const char* name;
        std::vector<int> input;
    } cases[] = {
        {"adversary", adversary.Input()}, {"organ pipe", organPipe}, {"saw tooth", sawTooth}};
    for (const auto& c : cases) {
        IntBuffer b;
        b.Fill(c.input);
        b.Sort();
        std::vector<int> expected = c.input;
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b.Items)) << c.name;
        EXPECT_LT(static_cast<double>(b.Comparisons), bound) << c.name;
    }
}

namespace {

// The sort as its steps read, with no limit: recursion on the left part, the
// loop on the right one, the pivot followed by its address through swaps.
void PlainQuicksort(std::vector<KeyTag>& v, int32_t l, int32_t r) {
    while (l < r) {
        int32_t i = l, j = r;
        size_t p = static_cast<size_t>(l + (r - l) / 2);
        do {
            while (v[static_cast<size_t>(i)].Key < v[p].Key)
                ++i;
            while (v[static_cast<size_t>(j)].Key > v[p].Key)
                --j;
            if (i <= j) {
                if (static_cast<size_t>(i) == p)
                    p = static_cast<size_t>(j);
                else if (static_cast<size_t>(j) == p)
                    p = static_cast<size_t>(i);
                std::swap(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) PlainQuicksort(v, l, j);
        l = i;
    }
}

} // namespace

// Ties come out where the plain middle-pivot quicksort leaves them on the
// inputs a scan sorts (sizes of files and folders, many of them equal): the
// order of equal rows must not depend on a fallback meant for hostile input.
TEST(TBuffer, SortOfOrdinaryInputsLeavesTiesAsThePlainQuicksort) {
    constexpr int n = 60000;
    // A fixed generator, so the inputs are the same everywhere.
    uint64_t state = 88172645463325252ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const struct {
        const char* name;
        int (*key)(uint64_t random, int i);
    } cases[] = {
        // Log-scale sizes with runs of favourite ones: empty files, blocks.
        {"file sizes",
         [](uint64_t x, int) {
             const int kind = static_cast<int>(x % 10);
             if (kind == 0) return 0;
             if (kind == 1) return 4096;
             return static_cast<int>((x >> 8) % (1u << (1 + (x >> 40) % 24)));
         }},
        {"few distinct sizes", [](uint64_t x, int) { return static_cast<int>(x % 12) * 512; }},
        // Folders in walk order: sizes that grow towards the root in runs.
        {"folder totals",
         [](uint64_t x, int i) { return (i % 97) * 1000 + static_cast<int>(x % 3); }},
        {"half empty",
         [](uint64_t x, int) { return x % 2 ? 0 : static_cast<int>((x >> 1) % 100000); }},
    };
    for (const auto& c : cases) {
        std::vector<KeyTag> reference;
        KeyTagBuffer typed, general;
        for (int i = 0; i < n; ++i) {
            const int key = c.key(next(), i);
            reference.push_back({key, i});
            for (KeyTagBuffer* b : {&typed, &general}) {
                b->Add();
                b->Items[b->LastIndex()] = {key, i};
            }
        }
        PlainQuicksort(reference, 0, n - 1);
        typed.Sort();
        static_cast<TBuffer&>(general).Sort();
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = typed.Items[i].Tag == reference[static_cast<size_t>(i)].Tag &&
                   general.Items[i].Tag == reference[static_cast<size_t>(i)].Tag;
        EXPECT_TRUE(same) << c.name;
    }
}

TEST(TBuffer, ShrinkToCountKeepsRecordsAndReleasesSpareSlots) {
    IntBuffer b(4);
    b.Fill({4, 3, 2, 1, 0});
    b.SetCount(40);
    b.SetCount(5);
    ASSERT_GT(b.Capacity(), 5);
    b.ShrinkToCount();
    EXPECT_EQ(b.Capacity(), 5);
    EXPECT_EQ(b.Values(), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(b.Live, 5) << "the spare slots were released";
    b.Clear();
    b.ShrinkToCount();
    EXPECT_EQ(b.Capacity(), 0);
    EXPECT_EQ(b.Live, 0);
    b.Add();
    EXPECT_EQ(b.Count(), 1);
}

TEST(TRecordBuffer, CheckedAccessStopsOutsideTheRecords) {
    TCharBuffer b;
    b.InsertText(0, "ab");
    EXPECT_EQ(b.At(1), 'b');
    EXPECT_DEATH(b.At(2), "");
    EXPECT_DEATH(b.At(-1), "");
}

// The typed buffers' sort must leave tied records exactly where the general one
// does: the folder list's order of equal folders depends on it.
TEST(TRecordBuffer, TypedSortGivesTheGeneralSortsOrderOfTies) {
    constexpr int n = 20000;
    TSortAdversary adversary(n);
    adversary.Sort();
    const std::vector<int> defeating = adversary.Input();
    const struct {
        const char* name;
        int (*key)(int i, const std::vector<int>& defeating);
    } cases[] = {
        {"many ties", [](int i, const std::vector<int>&) { return (i * 7919) % 37; }},
        {"all equal", [](int, const std::vector<int>&) { return 5; }},
        {"built to reach the heap sort",
         [](int i, const std::vector<int>& d) { return d[static_cast<size_t>(i)] / 3; }},
    };
    for (const auto& c : cases) {
        KeyTagBuffer typed, general;
        for (KeyTagBuffer* b : {&typed, &general})
            for (int i = 0; i < n; ++i) {
                b->Add();
                b->Items[b->LastIndex()] = {c.key(i, defeating), i};
            }
        typed.Sort();
        static_cast<TBuffer&>(general).Sort();
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = typed.Items[i].Tag == general.Items[i].Tag;
        EXPECT_TRUE(same) << c.name;
        EXPECT_TRUE(std::is_sorted(typed.Items, typed.Items + n,
                                   [](const KeyTag& a, const KeyTag& b) { return a.Key < b.Key; }))
            << c.name;
    }
}

namespace {

// Key-tag records in a plain array, sorted through the ops of the sort.
struct KeyTagOps {
    KeyTag* Items;
    int32_t Compare(int32_t i, int32_t j) const {
        const int x = Items[i].Key, y = Items[j].Key;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    void Swap(int32_t i, int32_t j) const { SwapBytes(Items + i, Items + j); }
};

// Whether the parallel sort leaves every record of input, ties included,
// where the serial one does.
bool GivesTheSerialOrder(const std::vector<KeyTag>& input, int threads, int32_t forkFrom) {
    std::vector<KeyTag> serial = input, parallel = input;
    KeyTagOps serialOps{serial.data()}, parallelOps{parallel.data()};
    const auto n = static_cast<int32_t>(input.size());
    SortRecords(serialOps, n);
    SortRecordsInParallel(parallelOps, n, threads, forkFrom);
    for (size_t i = 0; i < serial.size(); ++i)
        if (serial[i].Tag != parallel[i].Tag) return false;
    return true;
}

} // namespace

// The parallel sort hands parts of the same partitions to other threads, so
// its order, ties included, must be the serial sort's on every shape of
// input: those whose pivots split evenly, those that end in the heap sort,
// and sizes on either side of the size that is handed over.
TEST(SortRecordsInParallel, GivesTheSerialOrder) {
    constexpr int32_t kForkFrom = 64;
    TSortAdversary adversary(20000);
    adversary.Sort();
    const std::vector<int> defeating = adversary.Input();
    const struct {
        const char* name;
        int (*key)(int i, int n, const std::vector<int>& defeating);
    } shapes[] = {
        {"many ties", [](int i, int, const std::vector<int>&) { return (i * 7919) % 37; }},
        {"random", [](int i, int, const std::vector<int>&) { return (i * 40503) % 65521; }},
        {"all equal", [](int, int, const std::vector<int>&) { return 5; }},
        {"sorted", [](int i, int, const std::vector<int>&) { return i / 2; }},
        {"reversed", [](int i, int n, const std::vector<int>&) { return (n - i) / 2; }},
        {"built to reach the heap sort",
         [](int i, int, const std::vector<int>& d) { return d[static_cast<size_t>(i)] / 3; }},
        {"two of those side by side",
         [](int i, int n, const std::vector<int>& d) {
             return i < n / 2 ? d[static_cast<size_t>(i)] : d[static_cast<size_t>(i - n / 2)] + n;
         }},
    };
    const int sizes[] = {2 * kForkFrom - 1, 2 * kForkFrom, 2 * kForkFrom + 1, 1000, 20000};
    for (const auto& shape : shapes)
        for (const int n : sizes)
            for (const int threads : {2, 3, 8}) {
                std::vector<KeyTag> input;
                for (int i = 0; i < n; ++i)
                    input.push_back({shape.key(i, n, defeating), i});
                EXPECT_TRUE(GivesTheSerialOrder(input, threads, kForkFrom))
                    << shape.name << ", " << n << " records, " << threads << " threads";
            }
    // Two inputs built to reach the heap sort, one each side of a middle
    // pivot that leaves them as they are: the part handed over ends in the
    // heap sort too, at the depth the serial sort gives it.
    for (const int half : {500, 5000}) {
        TSortAdversary built(half);
        built.Sort();
        const std::vector<int> d = built.Input();
        // Halves, so that pairs of ties show which records the heap sort
        // moved: its order of them differs from the partitions'.
        std::vector<KeyTag> input;
        for (int i = 0; i < half; ++i)
            input.push_back({d[static_cast<size_t>(i)] / 2, i});
        input.push_back({half, half});
        for (int i = 0; i < half; ++i)
            input.push_back({d[static_cast<size_t>(i)] / 2 + half + 1, half + 1 + i});
        for (const int threads : {2, 8})
            EXPECT_TRUE(GivesTheSerialOrder(input, threads, kForkFrom))
                << "two built inputs of " << half << ", " << threads << " threads";
    }
}

// At the size the buffers hand over, on the machine's threads.
TEST(SortRecordsInParallel, GivesTheSerialOrderAtTheDefaultSize) {
    for (const int n : {2 * kSortForkFrom - 1, 2 * kSortForkFrom + 1, 100000}) {
        std::vector<KeyTag> input;
        for (int i = 0; i < n; ++i)
            input.push_back({(i * 7919) % 1009, i});
        EXPECT_TRUE(GivesTheSerialOrder(input, 0, kSortForkFrom)) << n << " records";
    }
}

// A comparison that throws on some thread ends the sort with that exception
// on the caller, after every thread has stopped, not with a terminate.
TEST(SortRecordsInParallel, RethrowsOnTheCaller) {
    constexpr int n = 50000;
    std::vector<KeyTag> records;
    for (int i = 0; i < n; ++i)
        records.push_back({(i * 7919) % 65521, i});
    struct ThrowingOps {
        KeyTag* Items;
        std::atomic<int>* Left;
        int32_t Compare(int32_t i, int32_t j) const {
            if (Left->fetch_sub(1) == 0) throw std::runtime_error("compare failed");
            return Items[i].Key < Items[j].Key ? -1 : (Items[i].Key > Items[j].Key ? 1 : 0);
        }
        void Swap(int32_t i, int32_t j) const { SwapBytes(Items + i, Items + j); }
    };
    // Past the first partitions, so that the fault is met on another thread
    // as well as possibly on the caller's.
    std::atomic<int> left{4 * n};
    ThrowingOps ops{records.data(), &left};
    EXPECT_THROW(SortRecordsInParallel(ops, n, 4, 256), std::runtime_error);
    std::vector<int> tags;
    for (const KeyTag& r : records)
        tags.push_back(r.Tag);
    std::sort(tags.begin(), tags.end());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(tags[static_cast<size_t>(i)], i) << "records were lost or doubled";
}

// The parts cover every item once, each part once, whatever their number;
// a part's exception reaches the caller after every part has ended.
TEST(RunInParts, CoversEveryItemOnceAndRethrows) {
    for (const size_t n : {size_t(0), size_t(1), size_t(16383), size_t(40000), size_t(300001)}) {
        SCOPED_TRACE(n);
        std::vector<int> seen(n);
        std::vector<std::atomic<int>> parts(PartsOf(n, 16384));
        RunInParts(n, 16384, [&](size_t part, size_t begin, size_t end) {
            ++parts.at(part);
            for (size_t i = begin; i < end; ++i)
                ++seen[i];
        });
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c == 1; }));
        EXPECT_TRUE(std::all_of(parts.begin(), parts.end(),
                                [](const std::atomic<int>& c) { return c == 1; }));
    }
    std::atomic<int> ended{0};
    EXPECT_THROW(RunInParts(1000, 1,
                            [&](size_t part, size_t, size_t) {
                                ++ended;
                                if (part + 1 == PartsOf(1000, 1))
                                    throw std::runtime_error("the last part");
                            }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), static_cast<int>(PartsOf(1000, 1)));
}
