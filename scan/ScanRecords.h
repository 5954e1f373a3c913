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

class TFileBuffer;
class TExtensionBuffer;

struct TFileRec {
    TText Path;
    int64_t Size;
};

struct TExtensionRec {
    int64_t Size;
    TText Ext;
    int32_t FileCount;
    TFileBuffer* Files;
};

struct TFolderRec {
    int64_t Size;
    TText Path;
    TExtensionBuffer* Extensions;
};

// Largest first, over the full 64 bits.
class TFileBuffer final : public TBuffer, public TPooled {
public:
    TFileBuffer();
    ~TFileBuffer() override { ReleaseStorage(); }

    TFileRec* Items = nullptr;

    void Append(const TText& path, int64_t size);

    void** DataPointer() override { return reinterpret_cast<void**>(&Items); }
    void ManageRecords(void* records, TRecordAction action, int32_t n) override;
    int32_t Compare(const void* a, const void* b) const override;

protected:
    int64_t InstanceSize() const override { return sizeof(TFileBuffer); }
};

// In extension order (case ignored, the empty extension first) until
// SortBySize; from then on largest first.
class TExtensionBuffer final : public TBuffer, public TPooled {
public:
    TExtensionBuffer();
    ~TExtensionBuffer() override { ReleaseStorage(); }

    TExtensionRec* Items = nullptr;

    bool SortedBySize() const { return FSortedBySize; }
    void AddFile(const TText& path, int64_t size);
    void AddToExtension(std::string_view ext, const TText& path, int64_t size, int32_t number);
    void SortBySize();
    void Clear() override;

    // The index of the record of ext, made in its sorted place when missing.
    // A new record shares the characters of spelling when they are ext's own,
    // so that the many records of one extension hold one copy of its text.
    int32_t ExtensionIndex(std::string_view ext, const TText& spelling = TText());
    // The same, spelling a new record as above; gives the record's index.
    int32_t AddToExtension(std::string_view ext, const TText& spelling, const TText& path,
                           int64_t size, int32_t number);

    void** DataPointer() override { return reinterpret_cast<void**>(&Items); }
    void ManageRecords(void* records, TRecordAction action, int32_t n) override;
    int32_t Compare(const void* a, const void* b) const override;

protected:
    int64_t InstanceSize() const override { return sizeof(TExtensionBuffer); }

private:
    bool FSortedBySize = false;
};

// Largest first; equal sizes, shorter path first.
class TFolderBuffer final : public TBuffer {
public:
    TFolderBuffer();
    ~TFolderBuffer() override { ReleaseStorage(); }

    TFolderRec* Items = nullptr;

    void** DataPointer() override { return reinterpret_cast<void**>(&Items); }
    void ManageRecords(void* records, TRecordAction action, int32_t n) override;
    int32_t Compare(const void* a, const void* b) const override;

protected:
    int64_t InstanceSize() const override { return sizeof(TFolderBuffer); }
};

// Adds every file of src to dest, each under its extension, in src's order.
void MergeExtensions(TExtensionBuffer& dest, const TExtensionBuffer& src);
