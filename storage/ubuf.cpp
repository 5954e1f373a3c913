#include "storage/ubuf.h"

#include "storage/SmallBlocks.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>

TBuffer::TBuffer(int32_t recordSize) : FRecordSize(recordSize) {}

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

int32_t TBuffer::Compare(const void*, const void*) const {
    return 0;
}

void TBuffer::Clear() {
    SetCount(0);
}

int64_t TBuffer::MemorySize() const {
    return InstanceSize() + static_cast<int64_t>(FCapacity) * FRecordSize;
}

void TBuffer::SetCount(int32_t newCount) {
    if (newCount == FCount || newCount < 0) return;
    if (newCount > FCapacity) {
        int32_t extra = 0;
        if (GrowDenominator != 0 && static_cast<int64_t>(newCount - FCount) * GrowDenominator <
                                        static_cast<int64_t>(FCount) * GrowNumerator)
            extra = static_cast<int32_t>(static_cast<int64_t>(newCount) * GrowNumerator /
                                         GrowDenominator);
        Grow(newCount + extra);
        FCount = newCount;
    } else if (newCount < FCount) {
        void* first = RecordAt(newCount);
        ManageRecords(first, TRecordAction::raFinalize, FCount - newCount);
        ManageRecords(first, TRecordAction::raInitialize, FCount - newCount);
        FCount = newCount;
    } else {
        FCount = newCount;
    }
}

void TBuffer::Grow(int32_t newCapacity) {
    char* block = static_cast<char*>(AllocateBlock(BlockBytes(newCapacity)));
    ManageRecords(block + static_cast<size_t>(FCount) * FRecordSize, TRecordAction::raInitialize,
                  newCapacity - FCount);
    void** data = DataPointer();
    if (*data != nullptr) {
        // The live records change hands with their bytes; only the old spare
        // slots are released.
        std::memcpy(block, *data, static_cast<size_t>(FCount) * FRecordSize);
        ManageRecords(static_cast<char*>(*data) + static_cast<size_t>(FCount) * FRecordSize,
                      TRecordAction::raFinalize, FCapacity - FCount);
        ReleaseBlock(*data, BlockBytes(FCapacity));
    }
    *data = block;
    FCapacity = newCapacity;
}

void TBuffer::Insert(int32_t index, int32_t n) {
    if (n < 1) return;
    const int32_t m = FCount;
    if (m + n > FCapacity)
        SetCount(m + n);
    else
        FCount = m + n;
    char* data = Data();
    const size_t rs = static_cast<size_t>(FRecordSize);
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

void TBuffer::Sort() {
    if (FCount <= 1) return;
    SortRange(0, FCount - 1);
}

void TBuffer::SortRange(int32_t l, int32_t r) {
    // The pivot is held by address and followed when a swap moves it, so no
    // record is ever copied. Recursion goes into the left part only; the right
    // part loops.
    int32_t i;
    do {
        i = l;
        int32_t j = r;
        int32_t p = l + (r - l) / 2;
        do {
            while (Compare(RecordAt(i), RecordAt(p)) < 0)
                ++i;
            while (Compare(RecordAt(j), RecordAt(p)) > 0)
                --j;
            if (i <= j) {
                if (i == p)
                    p = j;
                else if (j == p)
                    p = i;
                Swap(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) SortRange(l, j);
        l = i;
    } while (i < r);
}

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
    if (!stream) throw std::ios_base::failure("buffer read failed");
}

void TCharBuffer::ManageRecords(void* records, TRecordAction action, int32_t n) {
    TBuffer::ManageRecords(records, action, n);
    if (action == TRecordAction::raInitialize && n > 0) std::memset(records, 0, n);
}

void TCharBuffer::InsertChars(int32_t index, const char* chars, int32_t len) {
    if (len < 1) return;
    Insert(index, len);
    std::memcpy(Items + index, chars, len);
}

void TCharBuffer::InsertText(int32_t index, std::string_view text) {
    InsertChars(index, text.data(), static_cast<int32_t>(text.size()));
}
