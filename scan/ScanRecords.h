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
#include <string_view>
#include <vector>

class TFileBuffer;
class TExtensionBuffer;

struct TFileRec {
    TPathText Path;
    int64_t Size;
};

struct TExtensionRec {
    int64_t Size;
    TText Ext;
    int32_t FileCount;
    // The extension's number in the scan that made the record (see
    // TExtensionBuffer::AddFileOfExtension); -1 for a record made by text.
    int32_t Id;
    TFileBuffer* Files;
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
    int32_t Compare(const void* a, const void* b) const override;
};

class TExtensionIndex;

// In extension order (the user's collation, case ignored, the empty extension
// first: CollateTextIgnoreCase) until SortBySize; from then on largest first.
//
// A scan fills these by extension number instead of by text: the whole-scan
// buffer numbers each extension once (AddFileOfExtension), the folders' buffers
// find their record by that number (AddToExtensionId, MergeExtensions), and
// each buffer is put in extension order once, by Finish, when it is complete.
// Between the first numbered add and Finish the records stand in the order
// they were made; nobody reads them then.
class TExtensionBuffer final : public TRecordBuffer<TExtensionBuffer, TExtensionRec>,
                               public TPooled {
public:
    TExtensionBuffer();
    ~TExtensionBuffer() override;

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

    // Adds a file under ext, found by a hash of its case-folded text, and
    // gives its record, whose Id numbers the extension for this buffer's
    // scan (kept until Clear). The first file of an extension decides its
    // spelling. The record is valid until the next change of this buffer.
    const TExtensionRec& AddFileOfExtension(std::string_view ext, const TPathText& path,
                                            int64_t size);
    // Adds a file to the record of extension id, made when missing and then
    // spelt ext, sharing spelling's characters when they are ext's own.
    void AddToExtensionId(int32_t id, std::string_view ext, const TText& spelling,
                          const TPathText& path, int64_t size);
    // For a walk that fills a folder's statistics from the whole-scan ones
    // (each extension's files below a folder are a run of the whole-scan
    // record's files, in walk order): the index of the record of extension
    // id, made empty when missing and spelt as by AddToExtensionId; made
    // says which.
    int32_t IndexOfId(int32_t id, std::string_view ext, const TText& spelling, bool& made);
    // Gives the record at index whole's files from its file first on, with
    // their count and total size, in place of what it held.
    void SetFilesFrom(int32_t index, const TExtensionRec& whole, int32_t first);
    // The record numbered id by AddFileOfExtension, until Finish.
    const TExtensionRec& RecordOfNumber(int32_t id) const;
    // Puts the records in extension order and gives back the growth slack of
    // the records and their file lists; adds by number may follow, and need
    // another Finish.
    void Finish();
    // For a scan's many folder buffers: Finish without the sort, which waits
    // for FinishInPlaces once the whole-scan buffer is complete.
    void FinishUnordered();
    // Finish, ordering the records by place[Id]: the index of their
    // extension in the finished whole-scan buffer, so no text is compared.
    void FinishInPlaces(const std::vector<int32_t>& place);

    static void ManageSlots(TExtensionRec* records, TRecordAction action, int32_t n);
    int32_t Compare(const void* a, const void* b) const override;

private:
    friend void MergeExtensions(TExtensionBuffer& dest, const TExtensionBuffer& src);
    TExtensionRec& TextRecord(std::string_view ext, const TText& spelling);
    TExtensionRec& RecordOfId(int32_t id, const TText& spelling, std::string_view ext);
    void DropIndex();

    TExtensionIndex* FIndex = nullptr; // only between a numbered add and Finish
    bool FSortedBySize = false;
    bool FUnordered = false; // numbered adds made records out of order
    bool FByText = false;    // records were made by text, without numbers
    int32_t FNextId = 0;
};

// Largest first; equal sizes, shorter path first.
class TFolderBuffer final : public TRecordBuffer<TFolderBuffer, TFolderRec> {
public:
    TFolderBuffer();

    static void ManageSlots(TFolderRec* records, TRecordAction action, int32_t n);
    int32_t Compare(const void* a, const void* b) const override;
};

// Adds every file of src to dest, each under its extension, in src's order.
void MergeExtensions(TExtensionBuffer& dest, const TExtensionBuffer& src);
