#include "scan/ScanRecords.h"

#include "platform/Paths.h"
#include "platform/TextCompare.h"

#include <cstring>
#include <new>

namespace {

template <class Rec> Rec* RecordsAt(void* p) {
    return static_cast<Rec*>(p);
}

// Slots of records that own a nested buffer and a text: prepared as zero
// bytes with a new empty buffer, released buffer first, then the text.
template <class Rec, class Nested>
void ManageNested(void* records, TRecordAction action, int32_t n, Nested* Rec::*nested,
                  TText Rec::*text) {
    auto* r = RecordsAt<Rec>(records);
    if (action == TRecordAction::raInitialize) {
        std::memset(records, 0, static_cast<size_t>(n) * sizeof(Rec));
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

} // namespace

TFileBuffer::TFileBuffer() : TBuffer(sizeof(TFileRec)) {
    GrowDenominator = 4;
}

void TFileBuffer::Append(const TText& path, int64_t size) {
    Add();
    TFileRec& r = Items[LastIndex()];
    r.Path = path;
    r.Size = size;
}

void TFileBuffer::ManageRecords(void* records, TRecordAction action, int32_t n) {
    auto* r = RecordsAt<TFileRec>(records);
    if (action == TRecordAction::raInitialize) {
        std::memset(records, 0, static_cast<size_t>(n) * sizeof(TFileRec));
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        r[i].Path.Release();
}

int32_t TFileBuffer::Compare(const void* a, const void* b) const {
    return LargerFirst(static_cast<const TFileRec*>(a)->Size,
                       static_cast<const TFileRec*>(b)->Size);
}

TExtensionBuffer::TExtensionBuffer() : TBuffer(sizeof(TExtensionRec)) {
    GrowDenominator = 4;
}

void TExtensionBuffer::ManageRecords(void* records, TRecordAction action, int32_t n) {
    ManageNested(records, action, n, &TExtensionRec::Files, &TExtensionRec::Ext);
}

int32_t TExtensionBuffer::Compare(const void* a, const void* b) const {
    const auto* x = static_cast<const TExtensionRec*>(a);
    const auto* y = static_cast<const TExtensionRec*>(b);
    if (FSortedBySize) return LargerFirst(x->Size, y->Size);
    return CompareTextIgnoreCase(x->Ext.View(), y->Ext.View());
}

void TExtensionBuffer::Clear() {
    TBuffer::Clear();
    FSortedBySize = false;
}

void TExtensionBuffer::SortBySize() {
    if (FSortedBySize) return;
    FSortedBySize = true;
    Sort();
}

int32_t TExtensionBuffer::ExtensionIndex(std::string_view ext, const TText& spelling) {
    int32_t index;
    const bool found = FindBy(
        [ext](const void* rec) {
            return CompareTextIgnoreCase(static_cast<const TExtensionRec*>(rec)->Ext.View(), ext);
        },
        index);
    if (!found) {
        Insert(index, 1);
        Items[index].Ext = spelling.View() == ext ? spelling : TText(ext);
    }
    return index;
}

void TExtensionBuffer::AddToExtension(std::string_view ext, const TText& path, int64_t size,
                                      int32_t number) {
    AddToExtension(ext, TText(), path, size, number);
}

int32_t TExtensionBuffer::AddToExtension(std::string_view ext, const TText& spelling,
                                         const TText& path, int64_t size, int32_t number) {
    const int32_t index = ExtensionIndex(ext, spelling); // may move Items
    TExtensionRec& r = Items[index];
    r.Size += size;
    r.Files->Append(path, size);
    r.FileCount += number;
    return index;
}

void TExtensionBuffer::AddFile(const TText& path, int64_t size) {
    AddToExtension(ExtractFileExt(path.View()), path, size, 1);
}

TFolderBuffer::TFolderBuffer() : TBuffer(sizeof(TFolderRec)) {
    GrowDenominator = 4;
}

void TFolderBuffer::ManageRecords(void* records, TRecordAction action, int32_t n) {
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
    // case, so the destination record is found once per source record. The
    // files arrive in the same order as one AddFile each would give them.
    for (int32_t e = 0; e < src.Count(); ++e) {
        const TExtensionRec& s = src.Items[e];
        if (s.Files->Count() == 0) continue;
        const int32_t index = dest.ExtensionIndex(s.Ext.View(), s.Ext); // may move Items
        TExtensionRec& d = dest.Items[index];
        TFileBuffer& files = *d.Files;
        const int32_t first = files.Count();
        files.SetCount(first + s.Files->Count());
        for (int32_t f = 0; f < s.Files->Count(); ++f) {
            files.Items[first + f] = s.Files->Items[f];
            d.Size += s.Files->Items[f].Size;
        }
        d.FileCount += s.Files->Count();
    }
}
