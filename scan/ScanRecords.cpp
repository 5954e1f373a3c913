#include "scan/ScanRecords.h"

#include "platform/Paths.h"
#include "platform/TextCompare.h"
#include "util/SizeMath.h"

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Slots of records that own a nested buffer and a text: prepared as zero
// bytes with a new empty buffer, released buffer first, then the text.
template <class Rec, class Nested, class Text>
void ManageNested(Rec* r, TRecordAction action, int32_t n, Nested* Rec::*nested,
                  Text Rec::*text) {
    if (action == TRecordAction::raInitialize) {
        std::memset(static_cast<void*>(r), 0, static_cast<size_t>(n) * sizeof(Rec));
        for (int32_t i = 0; i < n; ++i)
            r[i].*nested = new Nested;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        delete (r[i].*nested);
        r[i].*nested = nullptr;
        (r[i].*text).Release();
    }
}

int32_t LargerFirst(int64_t a, int64_t b) {
    return a > b ? -1 : (a < b ? 1 : 0);
}

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

} // namespace

// The lookups of a buffer that is being filled by extension number: by folded
// text for the whole-scan buffer, by number for a folder's.
class TExtensionIndex {
public:
    std::unordered_map<std::string, int32_t, KeyHash, std::equal_to<>> Keys; // key -> index
    std::vector<int32_t> Numbered; // number -> index, in the whole-scan buffer
    // The last extension met in each slot, as spelt, with its record: most
    // files find theirs without folding their text.
    struct TSpelt {
        std::string Ext;
        int32_t Index = -1;
    };
    static constexpr size_t kSpeltSlots = 512;
    std::vector<TSpelt> Spelt;
    std::string Scratch;

    // Index of the record of id among records, or -1; records up to
    // kLinear are searched in place.
    static constexpr int32_t kLinear = 8;

    static int32_t FindInPlace(const TExtensionRec* records, int32_t count, int32_t id) {
        for (int32_t i = 0; i < count; ++i)
            if (records[i].Id == id) return i;
        return -1;
    }
    int32_t Find(const TExtensionRec* records, int32_t count, int32_t id) {
        if (count <= kLinear) return FindInPlace(records, count, id);
        if (FSlots.size() < 2 * static_cast<size_t>(count)) Rehash(records, count);
        for (size_t s = Slot(id);; s = (s + 1) & (FSlots.size() - 1)) {
            const int32_t at = FSlots[s];
            if (at < 0) return -1;
            if (records[at].Id == id) return at;
        }
    }
    // Records the new record at index of id; Find must have missed it.
    void Added(const TExtensionRec* records, int32_t index) {
        const int32_t count = index + 1;
        if (count <= kLinear) return;
        if (FSlots.size() < 2 * static_cast<size_t>(count)) {
            Rehash(records, count);
            return;
        }
        size_t s = Slot(records[index].Id);
        while (FSlots[s] >= 0)
            s = (s + 1) & (FSlots.size() - 1);
        FSlots[s] = index;
    }

private:
    size_t Slot(int32_t id) const {
        return (static_cast<uint32_t>(id) * 2654435761u) & (FSlots.size() - 1);
    }
    void Rehash(const TExtensionRec* records, int32_t count) {
        size_t size = 16;
        while (size < 4 * static_cast<size_t>(count))
            size *= 2;
        FSlots.assign(size, -1);
        for (int32_t i = 0; i < count; ++i) {
            size_t s = Slot(records[i].Id);
            while (FSlots[s] >= 0)
                s = (s + 1) & (size - 1);
            FSlots[s] = i;
        }
    }

    std::vector<int32_t> FSlots; // index of a record, or -1
};

TFileBuffer::TFileBuffer() {
    GrowDenominator = 4;
}

void TFileBuffer::Append(const TPathText& path, int64_t size) {
    Add();
    TFileRec& r = Items[LastIndex()];
    r.Path = path;
    r.Size = size;
}

void TFileBuffer::ManageSlots(TFileRec* records, TRecordAction action, int32_t n) {
    if (action == TRecordAction::raInitialize) {
        std::memset(static_cast<void*>(records), 0, static_cast<size_t>(n) * sizeof(TFileRec));
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        records[i].Path.Release();
}

int32_t TFileBuffer::Compare(const void* a, const void* b) const {
    return LargerFirst(static_cast<const TFileRec*>(a)->Size,
                       static_cast<const TFileRec*>(b)->Size);
}

TExtensionBuffer::TExtensionBuffer() {
    GrowDenominator = 4;
}

TExtensionBuffer::~TExtensionBuffer() {
    DropIndex();
}

void TExtensionBuffer::ManageSlots(TExtensionRec* records, TRecordAction action, int32_t n) {
    ManageNested(records, action, n, &TExtensionRec::Files, &TExtensionRec::Ext);
    if (action == TRecordAction::raInitialize)
        for (int32_t i = 0; i < n; ++i)
            records[i].Id = -1;
}

int32_t TExtensionBuffer::Compare(const void* a, const void* b) const {
    const auto* x = static_cast<const TExtensionRec*>(a);
    const auto* y = static_cast<const TExtensionRec*>(b);
    if (FSortedBySize) return LargerFirst(x->Size, y->Size);
    return CollateTextIgnoreCase(x->Ext.View(), y->Ext.View());
}

void TExtensionBuffer::DropIndex() {
    delete FIndex;
    FIndex = nullptr;
}

void TExtensionBuffer::Clear() {
    TBuffer::Clear();
    DropIndex();
    FSortedBySize = false;
    FUnordered = false;
    FByText = false;
    FNextId = 0;
}

void TExtensionBuffer::SortBySize() {
    if (FSortedBySize) return;
    Finish();
    FSortedBySize = true;
    Sort();
}

void TExtensionBuffer::Finish() {
    if (FUnordered && !FSortedBySize) Sort();
    FUnordered = false;
    FinishUnordered();
}

void TExtensionBuffer::FinishUnordered() {
    DropIndex();
    ShrinkToCount();
    for (int32_t i = 0; i < Count(); ++i)
        Items[i].Files->ShrinkToCount();
}

void TExtensionBuffer::FinishInPlaces(const std::vector<int32_t>& place) {
    const auto placeOf = [&place](const TExtensionRec& r) {
        return r.Id >= 0 && static_cast<size_t>(r.Id) < place.size() ? place[r.Id] : -1;
    };
    bool known = !FSortedBySize && !FByText;
    for (int32_t i = 0; i < Count() && known; ++i)
        known = placeOf(Items[i]) >= 0;
    if (!known || !FUnordered) {
        Finish();
        return;
    }
    struct Ops {
        TExtensionRec* Items;
        const decltype(placeOf)& PlaceOf;
        int32_t Compare(int32_t i, int32_t j) const {
            const int32_t a = PlaceOf(Items[i]), b = PlaceOf(Items[j]);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        void Swap(int32_t i, int32_t j) const { SwapBytes(Items + i, Items + j); }
    } ops{Items, placeOf};
    SortRecords(ops, Count());
    FUnordered = false;
    FinishUnordered();
}

int32_t TExtensionBuffer::ExtensionIndex(std::string_view ext, const TText& spelling) {
    if (FUnordered) Finish();
    int32_t index;
    const bool found = FindBy(
        [ext](const void* rec) {
            return CollateTextIgnoreCase(static_cast<const TExtensionRec*>(rec)->Ext.View(), ext);
        },
        index);
    if (!found) {
        FByText = true;
        // The index's places would be off by the insertion.
        DropIndex();
        Insert(index, 1);
        Items[index].Ext = spelling.View() == ext ? spelling : TText(ext);
    }
    return index;
}

TExtensionRec& TExtensionBuffer::TextRecord(std::string_view ext, const TText& spelling) {
    const int32_t index = ExtensionIndex(ext, spelling); // may move Items
    return Items[index];
}

void TExtensionBuffer::AddToExtension(std::string_view ext, const TPathText& path, int64_t size,
                                      int32_t number) {
    AddToExtension(ext, TText(), path, size, number);
}

int32_t TExtensionBuffer::AddToExtension(std::string_view ext, const TText& spelling,
                                         const TPathText& path, int64_t size, int32_t number) {
    const int32_t index = ExtensionIndex(ext, spelling); // may move Items
    TExtensionRec& r = Items[index];
    r.Size = AddSizes(r.Size, size);
    r.Files->Append(path, size);
    r.FileCount += number;
    return index;
}

void TExtensionBuffer::AddFile(const TPathText& path, int64_t size) {
    // The last name holds the extension: no separator follows its dot.
    AddToExtension(ExtractFileExt(path.Name()), path, size, 1);
}

const TExtensionRec& TExtensionBuffer::AddFileOfExtension(std::string_view ext,
                                                          const TPathText& path, int64_t size) {
    if (FIndex == nullptr) {
        FIndex = new TExtensionIndex;
        // Records made before, by number or by text, are found again by key.
        FIndex->Numbered.assign(static_cast<size_t>(FNextId), -1);
        for (int32_t i = 0; i < Count(); ++i) {
            FoldText(Items[i].Ext.View(), FIndex->Scratch);
            FIndex->Keys.emplace(FIndex->Scratch, i);
            if (Items[i].Id >= 0 && Items[i].Id < FNextId)
                FIndex->Numbered[static_cast<size_t>(Items[i].Id)] = i;
        }
    }
    if (FIndex->Spelt.empty()) FIndex->Spelt.resize(TExtensionIndex::kSpeltSlots);
    TExtensionIndex::TSpelt& spelt =
        FIndex->Spelt[std::hash<std::string_view>{}(ext) & (TExtensionIndex::kSpeltSlots - 1)];
    int32_t index = spelt.Index;
    if (index < 0 || spelt.Ext != ext) {
        FoldText(ext, FIndex->Scratch);
        if (const auto it = FIndex->Keys.find(std::string_view(FIndex->Scratch));
            it != FIndex->Keys.end()) {
            index = it->second;
        } else {
            index = Count();
            Add();
            Items[index].Ext = TText(ext);
            FIndex->Keys.emplace(FIndex->Scratch, index);
            if (index > 0) FUnordered = true;
        }
        spelt.Ext.assign(ext);
        spelt.Index = index;
    }
    TExtensionRec& r = Items[index];
    if (r.Id < 0) {
        r.Id = FNextId++;
        FIndex->Numbered.resize(static_cast<size_t>(FNextId), -1);
        FIndex->Numbered.back() = index;
    }
    r.Size = AddSizes(r.Size, size);
    r.Files->Append(path, size);
    ++r.FileCount;
    return r;
}

TExtensionRec& TExtensionBuffer::RecordOfId(int32_t id, const TText& spelling,
                                            std::string_view ext) {
    if (FByText) return TextRecord(ext, spelling);
    bool made;
    const int32_t index = IndexOfId(id, ext, spelling, made); // may move Items
    return Items[index];
}

int32_t TExtensionBuffer::IndexOfId(int32_t id, std::string_view ext, const TText& spelling,
                                    bool& made) {
    made = false;
    if (FByText) return ExtensionIndex(ext, spelling);
    // Most folders hold a few extensions: those are searched in place, and
    // only a larger buffer gets an index.
    if (FIndex == nullptr && Count() > TExtensionIndex::kLinear) FIndex = new TExtensionIndex;
    const int32_t found = FIndex ? FIndex->Find(Items, Count(), id)
                                 : TExtensionIndex::FindInPlace(Items, Count(), id);
    if (found >= 0) return found;
    made = true;
    const int32_t index = Count();
    Add();
    TExtensionRec& r = Items[index];
    r.Ext = spelling.View() == ext ? spelling : TText(ext);
    r.Id = id;
    if (FIndex) FIndex->Added(Items, index);
    if (index > 0) FUnordered = true;
    return index;
}

void TExtensionBuffer::SetFilesFrom(int32_t index, const TExtensionRec& whole, int32_t first) {
    TExtensionRec& r = Items[index];
    const int32_t n = whole.Files->Count() - first;
    TFileBuffer& files = *r.Files;
    // One block of the exact size: the run is complete.
    files.Clear();
    files.ShrinkToCount();
    files.SetCount(n);
    int64_t size = 0;
    const TFileRec* from = whole.Files->Items + first;
    // The files' path nodes lie far apart: their counts are fetched ahead.
    constexpr int32_t kAhead = 8;
    for (int32_t f = 0; f < n; ++f) {
        if (f + kAhead < n) from[f + kAhead].Path.PrefetchCount();
        files.Items[f] = from[f];
        size = AddSizes(size, from[f].Size);
    }
    r.Size = size;
    r.FileCount = n;
}

const TExtensionRec& TExtensionBuffer::RecordOfNumber(int32_t id) const {
    if (FIndex != nullptr && id >= 0 && static_cast<size_t>(id) < FIndex->Numbered.size()) {
        const int32_t at = FIndex->Numbered[static_cast<size_t>(id)];
        if (at >= 0 && Items[at].Id == id) return Items[at];
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (Items[i].Id == id) return Items[i];
    throw std::out_of_range("no extension of that number");
}

void TExtensionBuffer::AddToExtensionId(int32_t id, std::string_view ext, const TText& spelling,
                                        const TPathText& path, int64_t size) {
    TExtensionRec& r = RecordOfId(id, spelling, ext);
    r.Size = AddSizes(r.Size, size);
    r.Files->Append(path, size);
    ++r.FileCount;
}

TFolderBuffer::TFolderBuffer() {
    GrowDenominator = 4;
}

void TFolderBuffer::ManageSlots(TFolderRec* records, TRecordAction action, int32_t n) {
    ManageNested(records, action, n, &TFolderRec::Extensions, &TFolderRec::Path);
}

int32_t TFolderBuffer::Compare(const void* a, const void* b) const {
    const auto* x = static_cast<const TFolderRec*>(a);
    const auto* y = static_cast<const TFolderRec*>(b);
    if (x->Size != y->Size) return LargerFirst(x->Size, y->Size);
    const int64_t d = static_cast<int64_t>(x->Path.Length()) - y->Path.Length();
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

void MergeExtensions(TExtensionBuffer& dest, const TExtensionBuffer& src) {
    // Every file of one source record has the same extension up to letter
    // case, so the destination record is found once per source record: by
    // number when both sides were filled by number, else by text. The files
    // arrive in the same order as one AddFile each would give them.
    const bool byNumber = !src.FByText;
    for (int32_t e = 0; e < src.Count(); ++e) {
        const TExtensionRec& s = src.Items[e];
        if (s.Files->Count() == 0) continue;
        TExtensionRec& d = byNumber ? dest.RecordOfId(s.Id, s.Ext, s.Ext.View())
                                    : dest.TextRecord(s.Ext.View(), s.Ext);
        TFileBuffer& files = *d.Files;
        const int32_t first = files.Count();
        files.SetCount(first + s.Files->Count());
        int64_t size = d.Size;
        for (int32_t f = 0; f < s.Files->Count(); ++f) {
            files.Items[first + f] = s.Files->Items[f];
            size = AddSizes(size, s.Files->Items[f].Size);
        }
        d.Size = size;
        d.FileCount += s.Files->Count();
    }
}
