// The one container of the system: a growable array of fixed-size records in
// one heap block. It knows records only as bytes; descendants say how a slot is
// prepared and released (ManageRecords) and how two records are ordered
// (Compare). Every allocated slot, used or spare, always holds an initialised
// record, and records move between slots as raw bytes, taking what they own
// with them: a record must hold only things that survive a raw move.
#pragma once

#include "storage/RecordSort.h"

#include <cstdint>
#include <cstdlib>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

enum class TRecordAction { raInitialize, raFinalize };

class TAbstractBuffer {
public:
    virtual ~TAbstractBuffer() = default;
};

class TBuffer : public TAbstractBuffer {
public:
    explicit TBuffer(int32_t recordSize);
    // C++ runs no descendant's override from a base destructor, so the
    // storage is released by TRecordBuffer's, or by a direct descendant's own
    // call of ReleaseStorage().
    ~TBuffer() override = default;
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    int32_t Count() const { return FCount; }
    int32_t LastIndex() const { return FCount - 1; }
    int32_t Capacity() const { return FCapacity; }
    int32_t RecordSize() const { return FRecordSize; }
    // 16 bits are plenty for a fraction and keep each of the many small
    // nested buffers of a scan 8 bytes smaller.
    int16_t GrowNumerator = 1;
    int16_t GrowDenominator = 2;

    void* RecordAt(int32_t i) const { return Data() + static_cast<intptr_t>(i) * FRecordSize; }
    void Add() { SetCount(FCount + 1); }
    void Insert(int32_t index, int32_t n);
    bool Find(const void* key, int32_t& index) const;
    void Sort();
    // Gives back the spare slots: for a buffer that is complete, so that its
    // growth slack does not stay for the buffer's life.
    void ShrinkToCount();
    // Records i and j change places.
    void Swap(int32_t i, int32_t j);

    virtual void SetCount(int32_t newCount);
    // Every descendant keeps the array's address in a typed pointer of its
    // own and answers with its place; the base holds none, which keeps the
    // many small nested buffers of a scan one pointer smaller.
    virtual void** DataPointer() = 0;
    virtual void ManageRecords(void* records, TRecordAction action, int32_t n);
    virtual int32_t Compare(const void* a, const void* b) const;
    virtual void Clear();
    virtual int64_t MemorySize() const;
    // The records' raw bytes, for a buffer of plain records; the window never calls these.
    virtual void SaveToStream(std::ostream& stream) const;
    // Count records of raw bytes read back into this buffer; the window never calls it.
    virtual void LoadFromStream(std::istream& stream, int32_t newCount);

    // Find's halving with a caller's comparison of a record against a key that
    // need not be a record: cmp(record) < 0 when the record goes before the key.
    template <class Cmp> bool FindBy(Cmp cmp, int32_t& index) const {
        int32_t lo = 0, hi = FCount - 1;
        bool found = false;
        while (lo <= hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const int32_t c = cmp(static_cast<const void*>(RecordAt(mid)));
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    lo = mid;
                }
            }
        }
        index = lo;
        return found;
    }

protected:
    // Finalises every slot, spare ones included, and frees the block.
    void ReleaseStorage();
    // Sort's work on l..r, ending in a heap sort once depthLeft levels of
    // partitions are spent.
    void SortRange(int32_t l, int32_t r, int32_t depthLeft);
    virtual int64_t InstanceSize() const { return sizeof(TBuffer); }

private:
    char* Data() const { return static_cast<char*>(*const_cast<TBuffer*>(this)->DataPointer()); }
    void Grow(int32_t newCapacity);
    size_t BlockBytes(int32_t capacity) const {
        return static_cast<size_t>(capacity) * static_cast<size_t>(FRecordSize);
    }

    int32_t FCount = 0;
    int32_t FCapacity = 0;
    int32_t FRecordSize;
};

// A buffer of records of type Rec, reached through Items. Self, the typed
// buffer, says how a run of slots is prepared and released in a static
// ManageSlots, which also runs from this destructor, so the storage is always
// released with the right rule. Records move as raw bytes: Rec holds only
// plain values, pointers to what it owns and one-pointer texts, nothing that
// points into itself, and no virtual table.
template <class Self, class Rec> class TRecordBuffer : public TBuffer {
    static_assert(std::is_standard_layout_v<Rec>, "records move as raw bytes");
    static_assert(!std::is_polymorphic_v<Rec>, "records carry no virtual table");

public:
    TRecordBuffer() : TBuffer(static_cast<int32_t>(sizeof(Rec))) {}
    ~TRecordBuffer() override { ReleaseStorage(); }

    Rec* Items = nullptr;

    // Indexed access that stops the program on an index outside 0..Count-1.
    Rec& At(int32_t i) {
        if (i < 0 || i >= Count()) std::abort();
        return Items[i];
    }
    const Rec& At(int32_t i) const {
        if (i < 0 || i >= Count()) std::abort();
        return Items[i];
    }

    // Sort's order, with Self's Compare called directly: Self is final, so
    // the comparison inlines. A Self whose Compare may run on several
    // threads at once says so (kComparesOnAnyThread); a large buffer of it
    // is sorted on one thread per CPU, in the same order.
    void Sort() {
        struct Ops {
            Rec* Items;
            const Self& Buffer;
            int32_t Compare(int32_t i, int32_t j) const {
                return Buffer.Self::Compare(Items + i, Items + j);
            }
            void Swap(int32_t i, int32_t j) const { SwapBytes(Items + i, Items + j); }
        } ops{Items, static_cast<const Self&>(*this)};
        if constexpr (requires { Self::kComparesOnAnyThread; })
            SortRecordsInParallel(ops, Count(), 0);
        else
            SortRecords(ops, Count());
    }

    void** DataPointer() final { return reinterpret_cast<void**>(&Items); }
    void ManageRecords(void* records, TRecordAction action, int32_t n) final {
        Self::ManageSlots(static_cast<Rec*>(records), action, n);
    }

protected:
    int64_t InstanceSize() const override { return sizeof(Self); }
};

class TCharBuffer final : public TRecordBuffer<TCharBuffer, char> {
public:
    static void ManageSlots(char* records, TRecordAction action, int32_t n);

    void InsertChars(int32_t index, const char* chars, int32_t len);
    void InsertText(int32_t index, std::string_view text);
    std::string AsString() const { return std::string(Items ? Items : "", Count()); }
};
