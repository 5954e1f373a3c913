#include "scan/ScanRecords.h"

#include "platform/ParallelParts.h"
#include "platform/Paths.h"
#include "platform/TextCompare.h"
#include "scan/RunFilling.h"
#include "util/SizeMath.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

static_assert(sizeof(TExtensionRec) <= 32, "a record per extension below every folder");
static_assert(alignof(TFileBuffer) > TExtensionRec::kTagMask &&
                  alignof(TRunFiles) > TExtensionRec::kTagMask,
              "the word's tag lives in the low bits of its pointer");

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

// Files copied by one thread when a list is made from a large run.
constexpr size_t kFilesPerPart = 65536;

int32_t LargerFirst(int64_t a, int64_t b) {
    return a > b ? -1 : (a < b ? 1 : 0);
}

} // namespace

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
        // A file list of a million files is made while the user waits.
        ZeroFill(records, static_cast<size_t>(n) * sizeof(TFileRec));
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        records[i].Path.Release();
}

TExtensionBuffer::TExtensionBuffer() {
    GrowDenominator = 4;
}

void TExtensionBuffer::ManageSlots(TExtensionRec* records, TRecordAction action, int32_t n) {
    if (action == TRecordAction::raInitialize) {
        std::memset(static_cast<void*>(records), 0, static_cast<size_t>(n) * sizeof(TExtensionRec));
        for (int32_t i = 0; i < n; ++i)
            records[i].Id = -1;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uintptr_t word = records[i].FilesOrRun;
        if ((word & TExtensionRec::kTagMask) == TExtensionRec::kRunFiles)
            delete reinterpret_cast<TRunFiles*>(word & ~TExtensionRec::kTagMask);
        else
            delete records[i].MadeFiles();
        records[i].FilesOrRun = TExtensionRec::kPlainFiles;
        records[i].Ext.Release();
    }
}

int32_t TExtensionBuffer::Compare(const void* a, const void* b) const {
    const auto* x = static_cast<const TExtensionRec*>(a);
    const auto* y = static_cast<const TExtensionRec*>(b);
    if (FSortedBySize) return LargerFirst(x->Size, y->Size);
    return CollateTextIgnoreCase(x->Ext.View(), y->Ext.View());
}

void TExtensionBuffer::Clear() {
    TBuffer::Clear();
    FSortedBySize = false;
    FUnordered = false;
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
    ShrinkToCount();
}

void TExtensionBuffer::FinishInPlaces(const std::vector<int32_t>& place) {
    const auto placeOf = [&place](const TExtensionRec& r) {
        return r.Id >= 0 && static_cast<size_t>(r.Id) < place.size() ? place[r.Id] : -1;
    };
    bool known = !FSortedBySize;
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
    ShrinkToCount();
}

int32_t TExtensionBuffer::AppendNumbered(int32_t id, const TText& ext) {
    const int32_t index = Count();
    Add();
    Items[index].Ext = ext;
    Items[index].Id = id;
    if (index > 0) FUnordered = true;
    return index;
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
    TFileBuffer& files = Files(index);
    files.Append(path, size);
    TExtensionRec& r = Items[index];
    r.Size = AddSizes(r.Size, size);
    r.FileCount += number;
    return index;
}

void TExtensionBuffer::AddFile(const TPathText& path, int64_t size) {
    // The last name holds the extension: no separator follows its dot.
    AddToExtension(ExtractFileExt(path.Name()), path, size, 1);
}

namespace {

// f(const TFileRec&) for each file of the record, in the order they were
// added: its run where it has one, else its list.
template <class F>
void ForEachFileOf(const TExtensionRec& r, const TFileRuns* runs, F f) {
    if (runs != nullptr && r.Id >= 0 && r.Id < runs->Numbers()) {
        runs->ForEach(r.Id, r.RunStart(), r.FileCount, f);
        return;
    }
    const TFileBuffer* files = r.MadeFiles();
    if (files == nullptr) return;
    for (int32_t i = 0; i < files->Count(); ++i)
        f(files->Items[i]);
}

} // namespace

TFileBuffer& TExtensionBuffer::Files(int32_t index) const {
    TExtensionRec& r = Items[index];
    if (TFileBuffer* made = r.MadeFiles()) return *made;
    if (FRuns == nullptr || r.Id < 0 || r.Id >= FRuns->Numbers()) {
        auto files = std::make_unique<TFileBuffer>();
        r.FilesOrRun = reinterpret_cast<uintptr_t>(files.get()) | TExtensionRec::kPlainFiles;
        return *files.release();
    }
    auto made = std::make_unique<TRunFiles>();
    made->RunStart = r.RunStart();
    if (r.FileCount > 0) {
        // One block of the exact size: the run is complete. A large run is
        // copied in parts side by side: each file of a run holds a text of
        // its own, so no two parts count references on one text.
        made->Files.SetCount(r.FileCount);
        TFileRec* const to = made->Files.Items;
        const TFileRuns& runs = *FRuns;
        const int32_t id = r.Id, start = made->RunStart;
        RunInParts(static_cast<size_t>(r.FileCount), kFilesPerPart,
                   [&runs, to, id, start](size_t, size_t begin, size_t end) {
                       TFileRec* at = to + begin;
                       runs.ForEach(id, start + static_cast<int32_t>(begin),
                                    static_cast<int32_t>(end - begin),
                                    [&at](const TFileRec& f) { *at++ = f; });
                   });
    }
    r.FilesOrRun = reinterpret_cast<uintptr_t>(made.get()) | TExtensionRec::kRunFiles;
    return made.release()->Files;
}

TFolderBuffer::TFolderBuffer() {
    GrowDenominator = 4;
}

void TFolderBuffer::ManageSlots(TFolderRec* records, TRecordAction action, int32_t n) {
    ManageNested(records, action, n, &TFolderRec::Extensions, &TFolderRec::Path);
}

void MergeExtensions(TExtensionBuffer& dest, const TExtensionBuffer& src) {
    // Every file of one source record has the same extension up to letter
    // case, so the destination record is found once per source record. The
    // files arrive in the same order as one AddFile each would give them.
    for (int32_t e = 0; e < src.Count(); ++e) {
        const TExtensionRec& s = src.Items[e];
        int32_t added = 0;
        ForEachFileOf(s, src.FRuns, [&added](const TFileRec&) { ++added; });
        if (added == 0) continue;
        const int32_t index = dest.ExtensionIndex(s.Ext.View(), s.Ext);
        TFileBuffer& files = dest.Files(index);
        int32_t first = files.Count();
        files.SetCount(first + added);
        TExtensionRec& d = dest.Items[index];
        int64_t size = d.Size;
        ForEachFileOf(s, src.FRuns, [&](const TFileRec& f) {
            files.Items[first++] = f;
            size = AddSizes(size, f.Size);
        });
        d.Size = size;
        d.FileCount += added;
    }
}
