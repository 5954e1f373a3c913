// The records a scan leaves behind and their typed buffers. They nest: a
// folder buffer owns its records, each folder record owns an extension buffer,
// each extension record owns a file buffer. Every slot, spare ones included,
// holds its nested buffer from the moment it is prepared until it is released.
#pragma once

#include "platform/Paths.h"
#include "storage/SmallBlocks.h"
#include "storage/ubuf.h"
#include "util/TText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFileBuffer;
class TExtensionBuffer;

struct TFileRec {
    TPathText Path;
    int64_t Size;
};

// 32 bytes: a scan holds one for every extension below every folder, so
// each level of folders adds some of them per file.
struct TExtensionRec {
    int64_t Size;
    TText Ext;
    int32_t FileCount;
    // The extension's number in the scan that made the record (TRunFilling);
    // -1 for a record made by text.
    int32_t Id;
    // Read through MadeFiles and RunStart: a record of a scan needs its run
    // start until its list is made, and the list keeps it from then on, so
    // the two share a word whose low bits say which it holds (kPlainFiles,
    // kRunStart, kRunFiles).
    uintptr_t FilesOrRun;

    // The record's file list once it is made (TExtensionBuffer::Files);
    // nullptr before. A record filled file by file has it from its first file.
    TFileBuffer* MadeFiles() const;
    // For a record of a scan: where its files begin in the scan's run of its
    // extension (TFileRuns); they run on for FileCount files. 0 for a
    // record of the whole scan, whose run is all of it.
    int32_t RunStart() const;
    // Before the list is made.
    void SetRunStart(int32_t start) {
        FilesOrRun = static_cast<uintptr_t>(static_cast<uint32_t>(start)) << kTagBits | kRunStart;
    }

    static constexpr uintptr_t kPlainFiles = 0; // a TFileBuffer*, or nullptr
    static constexpr uintptr_t kRunStart = 1;   // the run start above the tag
    static constexpr uintptr_t kRunFiles = 2;   // a TRunFiles*: a list made from the run
    static constexpr int kTagBits = 2;
    static constexpr uintptr_t kTagMask = (uintptr_t{1} << kTagBits) - 1;
};

struct TFolderRec {
    int64_t Size;
    TPathText Path;
    TExtensionBuffer* Extensions;
};

// Largest first, over the full 64 bits.
class TFileBuffer final : public TRecordBuffer<TFileBuffer, TFileRec>, public TPooled {
public:
    TFileBuffer();

    void Append(const TPathText& path, int64_t size);

    static void ManageSlots(TFileRec* records, TRecordAction action, int32_t n);
    // Here, so that Sort inlines it: a file list of a million files is
    // sorted while the user waits for it, on every CPU.
    static constexpr bool kComparesOnAnyThread = true;
    int32_t Compare(const void* a, const void* b) const override {
        const int64_t x = static_cast<const TFileRec*>(a)->Size;
        const int64_t y = static_cast<const TFileRec*>(b)->Size;
        return x > y ? -1 : (x < y ? 1 : 0);
    }
};

// A file list made from a scan's run, with the run's start, which the
// record's word then no longer holds.
struct TRunFiles : TPooled {
    TFileBuffer Files;
    int32_t RunStart = 0;
};

inline TFileBuffer* TExtensionRec::MadeFiles() const {
    switch (FilesOrRun & kTagMask) {
    case kPlainFiles:
        return reinterpret_cast<TFileBuffer*>(FilesOrRun);
    case kRunFiles:
        return &reinterpret_cast<TRunFiles*>(FilesOrRun & ~kTagMask)->Files;
    default:
        return nullptr;
    }
}

inline int32_t TExtensionRec::RunStart() const {
    switch (FilesOrRun & kTagMask) {
    case kRunStart:
        return static_cast<int32_t>(FilesOrRun >> kTagBits);
    case kRunFiles:
        return reinterpret_cast<const TRunFiles*>(FilesOrRun & ~kTagMask)->RunStart;
    default:
        return 0;
    }
}

class TFileRuns;
class TRunFilling;

// In extension order (the user's collation, case ignored, the empty extension
// first: CollateTextIgnoreCase) until SortBySize; from then on largest first.
//
// Filled in two ways. The operations of one file or one buffer at a time
// (AddFile, AddToExtension, MergeExtensions) give each record its file list
// as they add. A scan fills its buffers with TRunFilling instead: records
// hold a size, a count and where their files begin in the scan's runs, and a
// record's file list is made from the run the first time Files asks for it.
class TExtensionBuffer final : public TRecordBuffer<TExtensionBuffer, TExtensionRec>,
                               public TPooled {
public:
    TExtensionBuffer();

    bool SortedBySize() const { return FSortedBySize; }
    void AddFile(const TPathText& path, int64_t size);
    void AddToExtension(std::string_view ext, const TPathText& path, int64_t size,
                        int32_t number);
    void SortBySize();
    void Clear() override;

    // The index of the record of ext, made in its sorted place when missing.
    // A new record shares the characters of spelling when they are ext's own,
    // so that the many records of one extension hold one copy of its text.
    int32_t ExtensionIndex(std::string_view ext, const TText& spelling = TText());
    // The same, spelling a new record as above; gives the record's index.
    int32_t AddToExtension(std::string_view ext, const TText& spelling, const TPathText& path,
                           int64_t size, int32_t number);

    // The file list of record index, in the order the files were added (walk
    // order for a scan's record) until someone sorts it; made from the scan's
    // run on the first call, then kept, owned by the record. Throws
    // std::bad_alloc when there is no memory for it; the record is unchanged
    // then. Not while the scan that fills the buffer runs.
    TFileBuffer& Files(int32_t index) const;
    // Puts the records in extension order and gives back the growth slack.
    void Finish();

    static void ManageSlots(TExtensionRec* records, TRecordAction action, int32_t n);
    int32_t Compare(const void* a, const void* b) const override;

private:
    friend class TRunFilling;
    friend void MergeExtensions(TExtensionBuffer& dest, const TExtensionBuffer& src);
    TExtensionRec& TextRecord(std::string_view ext, const TText& spelling);
    // A record of extension number id at the end, out of extension order.
    int32_t AppendNumbered(int32_t id, const TText& ext);
    // Finish, ordering the records by place[Id]: the index of their
    // extension in the finished whole-scan buffer, so no text is compared.
    void FinishInPlaces(const std::vector<int32_t>& place);

    // The runs this buffer's numbered records point into; not owned.
    const TFileRuns* FRuns = nullptr;
    bool FSortedBySize = false;
    bool FUnordered = false; // numbered records were appended out of order
};

// Largest first; equal sizes, shorter path first.
class TFolderBuffer final : public TRecordBuffer<TFolderBuffer, TFolderRec> {
public:
    TFolderBuffer();

    static void ManageSlots(TFolderRec* records, TRecordAction action, int32_t n);
    // Here, so that Sort inlines it: every scan ends by sorting its folders.
    // It reads the records alone, so any thread may run it.
    static constexpr bool kComparesOnAnyThread = true;
    int32_t Compare(const void* a, const void* b) const override {
        const auto* x = static_cast<const TFolderRec*>(a);
        const auto* y = static_cast<const TFolderRec*>(b);
        if (x->Size != y->Size) return x->Size > y->Size ? -1 : 1;
        const int64_t d = static_cast<int64_t>(x->Path.Length()) - y->Path.Length();
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
};

// Adds every file of src to dest, each under its extension, in src's order.
void MergeExtensions(TExtensionBuffer& dest, const TExtensionBuffer& src);
