/*
 * Keeps a growable array of fixed-size records as raw bytes, with ManageRecords preparing slots
 * (raInitialize) and releasing what they hold (raFinalize). Between calls the spare slots up to
 * FCapacity are kept prepared like the live ones, so raising the count within the capacity only
 * changes FCount. SetCount moves the count both ways and calls Grow when room runs out;
 * ShrinkToCount and ReleaseStorage give memory back. Sorting reaches the shared record sort
 * through BufferOps, which addresses records by index.
 */
#include "storage/ubuf.h"

#include "storage/SmallBlocks.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>

TBuffer::TBuffer(int32_t recordSize) : FRecordSize(recordSize) {}

// ReleaseBlock chooses between pool and heap by the size passed, so the block must go back before
// FCapacity is cleared.
void TBuffer::ReleaseStorage() {
    void** data = DataPointer();
    if (*data == nullptr) return;
    ManageRecords(*data, TRecordAction::raFinalize, FCapacity);
    ReleaseBlock(*data, BlockBytes(FCapacity));
    *data = nullptr;
    FCapacity = 0;
    FCount = 0;
}

void TBuffer::ManageRecords(void*, TRecordAction, int32_t) {}

// Calls all records equal. The sort's partition still exchanges ties, so sorting 3 records by this
// result reverses them.
int32_t TBuffer::Compare(const void*, const void*) const {
    return 0;
}

// Keeps the block and its capacity for reuse, unlike ReleaseStorage.
void TBuffer::Clear() {
    SetCount(0);
}

// Spare slots count too. Widening before the product matters: 100,000,000 records of 32 bytes make
// 3.2 billion, past int32_t.
int64_t TBuffer::MemorySize() const {
    return InstanceSize() + static_cast<int64_t>(FCapacity) * FRecordSize;
}

void TBuffer::SetCount(int32_t newCount) {
    if (newCount == FCount || newCount < 0) return;
    if (newCount > FCapacity) {
        int64_t extra = 0;
        // Spare room is added only for a small step. With a ratio of 1/4, going from 100 to 101
        // gives 4 < 100, so 25 extra and a capacity of 126; going from 100 to 200 gives 400 < 100,
        // which fails, so exactly 200.
        if (GrowDenominator != 0 && static_cast<int64_t>(newCount - FCount) * GrowDenominator <
                                        static_cast<int64_t>(FCount) * GrowNumerator)
            extra = static_cast<int64_t>(newCount) * GrowNumerator / GrowDenominator;
        // The spare fraction never takes the capacity past the largest count.
        const int64_t capacity = static_cast<int64_t>(newCount) + (extra > 0 ? extra : 0);
        Grow(static_cast<int32_t>(capacity < INT32_MAX ? capacity : INT32_MAX));
        FCount = newCount;
    } else if (newCount < FCount) {
        void* first = RecordAt(newCount);
        // The dropped slots become spare ones, so they are prepared again at once: a later rise of
        // the count hands them out as they are.
        ManageRecords(first, TRecordAction::raFinalize, FCount - newCount);
        ManageRecords(first, TRecordAction::raInitialize, FCount - newCount);
        FCount = newCount;
    } else {
        FCount = newCount;
    }
}

// When memory or preparation fails, the count and the live records stay as they were and the
// exception goes on to the caller.
void TBuffer::Grow(int32_t newCapacity) {
    void** data = DataPointer();
    char* old = static_cast<char*>(*data);
    const size_t live = static_cast<size_t>(FCount) * FRecordSize;
    if (old == nullptr) {
        char* block = static_cast<char*>(AllocateBlock(BlockBytes(newCapacity)));
        try {
            ManageRecords(block, TRecordAction::raInitialize, newCapacity);
        } catch (...) {
            ReleaseBlock(block, BlockBytes(newCapacity));
            throw;
        }
        *data = block;
        FCapacity = newCapacity;
        return;
    }
    // The live records change hands with their bytes, which lets the heap
    // extend a large block in place instead of copying it; the old spare
    // slots are released first and prepared again if the block cannot grow.
    ManageRecords(old + live, TRecordAction::raFinalize, FCapacity - FCount);
    char* block;
    try {
        block = static_cast<char*>(ResizeBlock(old, BlockBytes(FCapacity), BlockBytes(newCapacity)));
    } catch (...) {
        ManageRecords(old + live, TRecordAction::raInitialize, FCapacity - FCount);
        throw;
    }
    *data = block;
    try {
        ManageRecords(block + live, TRecordAction::raInitialize, newCapacity - FCount);
    } catch (...) {
        // Slots are prepared as zero bytes first, so releasing the run undoes
        // whatever part of it was made. The buffer keeps its records and no
        // spare slot; a block released later as that smaller size is still
        // large enough for it.
        ManageRecords(block + live, TRecordAction::raFinalize, newCapacity - FCount);
        // A capacity of 0 must go with a null pointer, because Grow and ReleaseStorage test the
        // pointer to tell whether there is a block.
        if (FCount == 0) {
            ReleaseBlock(block, BlockBytes(newCapacity));
            *data = nullptr;
        }
        FCapacity = FCount;
        throw;
    }
    FCapacity = newCapacity;
}

// If the resize throws, the spare slots are prepared again and the old capacity stands.
void TBuffer::ShrinkToCount() {
    if (FCapacity == FCount) return;
    void** data = DataPointer();
    char* old = static_cast<char*>(*data);
    const size_t live = static_cast<size_t>(FCount) * FRecordSize;
    ManageRecords(old + live, TRecordAction::raFinalize, FCapacity - FCount);
    if (FCount == 0) {
        ReleaseBlock(old, BlockBytes(FCapacity));
        *data = nullptr;
    } else {
        try {
            *data = ResizeBlock(old, BlockBytes(FCapacity), BlockBytes(FCount));
        } catch (...) {
            ManageRecords(old + live, TRecordAction::raInitialize, FCapacity - FCount);
            throw;
        }
    }
    FCapacity = FCount;
}

// Opens a gap of n prepared records before index, which must lie in 0..FCount; FCount itself
// appends.
void TBuffer::Insert(int32_t index, int32_t n) {
    if (n < 1) return;
    const int32_t m = FCount;
    if (m + n > FCapacity)
        SetCount(m + n);
    else
        FCount = m + n;
    char* data = Data();
    const size_t rs = static_cast<size_t>(FRecordSize);
    // The slots past the old end are about to be overwritten, so they are finalized first. The gap
    // is only prepared, never finalized, since its old bytes now belong to the moved records.
    // Inserting 2 at index 1 of 5 finalizes slots 5 and 6, moves records 1..4 to 3..6 and prepares
    // 1 and 2.
    ManageRecords(data + m * rs, TRecordAction::raFinalize, n);
    std::memmove(data + (static_cast<size_t>(index) + n) * rs, data + index * rs,
                 static_cast<size_t>(m - index) * rs);
    ManageRecords(data + index * rs, TRecordAction::raInitialize, n);
}

bool TBuffer::Find(const void* key, int32_t& index) const {
    return FindBy([&](const void* rec) { return Compare(rec, key); }, index);
}

void TBuffer::Swap(int32_t i, int32_t j) {
    // Records are small; a fixed stack buffer avoids a byte-by-byte loop.
    char* a = static_cast<char*>(RecordAt(i));
    char* b = static_cast<char*>(RecordAt(j));
    size_t left = static_cast<size_t>(FRecordSize);
    char tmp[64];
    // A record of 100 bytes takes two steps, 64 and then 36. What a record owns travels with its
    // bytes, so ManageRecords has no part here.
    while (left > 0) {
        const size_t step = left < sizeof tmp ? left : sizeof tmp;
        std::memcpy(tmp, a, step);
        std::memcpy(a, b, step);
        std::memcpy(b, tmp, step);
        a += step;
        b += step;
        left -= step;
    }
}

namespace {

struct BufferOps {
    TBuffer& Buffer;
    int32_t Compare(int32_t i, int32_t j) const {
        return Buffer.Compare(Buffer.RecordAt(i), Buffer.RecordAt(j));
    }
    void Swap(int32_t i, int32_t j) const;
};

} // namespace

void TBuffer::Sort() {
    BufferOps ops{*this};
    SortRecords(ops, FCount);
}

// Both ends are inclusive. A depthLeft of 0 sends a range of two or more records straight to the
// heap sort.
void TBuffer::SortRange(int32_t l, int32_t r, int32_t depthLeft) {
    BufferOps ops{*this};
    SortRecordRange(ops, l, r, depthLeft);
}

void BufferOps::Swap(int32_t i, int32_t j) const {
    Buffer.Swap(i, j);
}

// Writes only the live records' bytes, without their number, so the reader must get the count for
// LoadFromStream from elsewhere.
void TBuffer::SaveToStream(std::ostream& stream) const {
    if (FCount == 0) return;
    stream.write(static_cast<const char*>(RecordAt(0)),
                 static_cast<std::streamsize>(FCount) * FRecordSize);
    if (!stream) throw std::ios_base::failure("buffer write failed");
}

void TBuffer::LoadFromStream(std::istream& stream, int32_t newCount) {
    SetCount(newCount);
    if (FCount == 0) return;
    stream.read(static_cast<char*>(RecordAt(0)),
                static_cast<std::streamsize>(FCount) * FRecordSize);
    // A short read ends here too, with the count already changed.
    if (!stream) throw std::ios_base::failure("buffer read failed");
}

// A slot is one byte, so n is also the byte count. Characters own nothing, so raFinalize needs no
// work.
void TCharBuffer::ManageSlots(char* records, TRecordAction action, int32_t n) {
    if (action == TRecordAction::raInitialize && n > 0) std::memset(records, 0, n);
}

// chars must not point into this buffer: Insert may move the block and shifts the text after index
// before the copy.
void TCharBuffer::InsertChars(int32_t index, const char* chars, int32_t len) {
    if (len < 1) return;
    Insert(index, len);
    std::memcpy(Items + index, chars, len);
}

void TCharBuffer::InsertText(int32_t index, std::string_view text) {
    InsertChars(index, text.data(), static_cast<int32_t>(text.size()));
}
