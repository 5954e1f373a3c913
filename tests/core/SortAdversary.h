// McIlroy's adversary for quicksorts, as a record buffer of item numbers:
// values are fixed only when a comparison needs them, always so that the
// current pivot candidate lands at an end of its range. After a sort, Input()
// gives values that defeat that sort's partition; for the tests and the
// benchmarks.
#pragma once

#include "storage/ubuf.h"

#include <climits>
#include <cstdint>
#include <vector>

class TSortAdversary final : public TBuffer {
public:
    explicit TSortAdversary(int32_t n) : TBuffer(sizeof(int)), FValues(n, kGas) {
        for (int i = 0; i < n; ++i) {
            Add();
            Items[LastIndex()] = i;
        }
    }
    ~TSortAdversary() override { ReleaseStorage(); }
    int* Items = nullptr;
    mutable int64_t Comparisons = 0;

    void** DataPointer() override { return reinterpret_cast<void**>(&Items); }
    int32_t Compare(const void* a, const void* b) const override {
        ++Comparisons;
        const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
        if (FValues[x] == kGas && FValues[y] == kGas) FValues[x == FCandidate ? x : y] = FSolid++;
        if (FValues[x] == kGas)
            FCandidate = x;
        else if (FValues[y] == kGas)
            FCandidate = y;
        return FValues[x] < FValues[y] ? -1 : (FValues[x] > FValues[y] ? 1 : 0);
    }
    // The same partition with no depth limit: the plain middle-pivot quicksort.
    void SortWithoutLimit() { SortRange(0, LastIndex(), INT32_MAX); }

    // The values the comparisons fixed, in item order; the rest after them.
    std::vector<int> Input() const {
        std::vector<int> v = FValues;
        int solid = FSolid;
        for (int& x : v)
            if (x == kGas) x = solid++;
        return v;
    }

private:
    static constexpr int kGas = 1 << 30;
    mutable std::vector<int> FValues;
    mutable int FSolid = 0;
    mutable int FCandidate = 0;
};
