// The folder search: the system's folder reader, a descriptor's entries in
// the file system's order, with what the walks need of each. A folder is
// opened relative to its parent's descriptor, so depth is not bounded by the
// length of a full path. The read-ahead's readers list with it; a walk over
// their finished listings uses TListingCursor instead. Nothing is followed,
// nothing is automounted, nothing is written. A search owns its descriptor
// until Close or destruction.
#pragma once

#include "platform/Paths.h"

#include <cstdint>
#include <string_view>

struct TDirEntry {
    std::string_view Name; // zero-terminated; valid until the next call of Next
    bool IsDir = false;
    // A symbolic link of any type, or a mount point (the root of a mount, or
    // where the kernel cannot say so, an entry on another device than its
    // folder): never descended, never counted.
    bool IsReparse = false;
    int64_t Size = 0; // bytes of a regular file; 0 for anything else
    // Bytes the file system allocated to a regular file (blocks of 512, as du
    // counts them without --apparent-size); 0 for anything else.
    int64_t DiskSize = 0;
    // Which file this name belongs to: names with equal Dev and Ino are one
    // file. Links is its number of names (0 when it was not stat-ed; 2 for
    // every file on Windows, whose listings do not say).
    uint64_t Dev = 0;
    uint64_t Ino = 0;
    uint32_t Links = 0;
    // A folder's own device, which may differ from its parent's without a
    // mount between them (a subvolume); 0 when it was not stat-ed.
    uint64_t OwnDev = 0;
    // The name's extension (ExtractFileExt), as its length at the name's end,
    // and its hash: found where the listing is made, so that the thread that
    // gathers the entries neither looks for it nor hashes it.
    uint32_t ExtHash = 0;
    uint32_t ExtLength = 0;

    std::string_view Ext() const { return Name.substr(Name.size() - ExtLength); }
};

// FNV-1a over the extension's bytes as spelt.
inline uint32_t ExtensionHash(std::string_view ext) {
    uint32_t h = 2166136261u;
    for (const char c : ext)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Sets entry's ExtLength and ExtHash from its Name.
inline void MarkExtension(TDirEntry& entry) {
    const std::string_view ext = ExtractFileExt(entry.Name);
    entry.ExtLength = static_cast<uint32_t>(ext.size());
    entry.ExtHash = ExtensionHash(ext);
}

class TDirectorySearch {
public:
    TDirectorySearch() = default;
    ~TDirectorySearch() { Close(); }
    TDirectorySearch(const TDirectorySearch&) = delete;
    TDirectorySearch& operator=(const TDirectorySearch&) = delete;

    // Starts the search of a folder given by its path (followed if it is a
    // link: the user named it; a path longer than PATH_MAX is opened one
    // name at a time). Gives 0 or the system's error number.
    int Open(const char* path);
    // Starts the search of the entry `name` of an open search, which must be
    // a folder on the same filesystem and not a link.
    int OpenChild(const TDirectorySearch& parent, const char* name);
    // Starts the search of the folder `name` relative to the folder dirFd,
    // which must be on the device dev and not be a mount point.
    int OpenAt(int dirFd, const char* name, uint64_t dev);
    // The same for a folder whose own device a stat by name gave as dev:
    // where the kernel can refuse to cross a mount while it opens, the
    // folder needs no stat of its own.
    int OpenListed(int dirFd, const char* name, uint64_t dirDev, uint64_t dev);
    // The next entry other than "." and "..", or false at the end or on error.
    // An entry that vanished between listing and stat is passed over; one
    // that could not be stat-ed for any other reason is passed over too
    // (given as a folder when the listing says it is one), and the folder
    // counts as not fully read: see ReadError.
    bool Next(TDirEntry& entry);
    // 0, or the system's error number of the first entry that Next could not
    // stat: the folder's listing is incomplete.
    int ReadError() const { return FReadError; }
    void Close();
    bool IsOpen() const { return FFd >= 0; }

    // Entries that the listing's own type marks as neither a folder nor a
    // possible mount point are given without a stat: IsDir false, Size 0,
    // Links 0. For walks that need only the folders.
    void SetFoldersOnly(bool on) { FFoldersOnly = on; }

    // Whether this system's listings lack what a stat gives (Linux), so
    // that a large folder's stats may be made apart, on several threads
    // (SetNamesOnly, StatApart); Windows listings hold it.
    static bool StatsApart();
    // Next gives each entry's name, its extension and, as IsDir, whether
    // the listing says it is a folder, without a stat (not with
    // SetFoldersOnly); StatApart makes it whole.
    void SetNamesOnly(bool on) { FNamesOnly = on; }
    // Stats an entry that Next gave in names-only mode, by its name in this
    // search's folder, as Next would have: 0 with the entry whole; ENOENT
    // when it vanished (pass it over); another error number when it could
    // not be stat-ed, the entry then given as a folder without sizes if
    // IsDir (else passed over), the error for NoteReadError. Safe on
    // several threads at once.
    int StatApart(TDirEntry& entry) const;
    // Counts error for ReadError, as Next counts its own.
    void NoteReadError(int error) {
        if (FReadError == 0) FReadError = error;
    }

    // Lists into buf (of size bytes, which must outlive the search) in place
    // of a buffer of its own.
    void LendBuffer(char* buf, int size) {
        FreeBuffer();
        FBuf = buf;
        FBufSize = size;
        FBufLent = true;
    }

    // Its descriptor (kept open after ReleaseFd) and its device.
    int Fd() const { return FFd; }
    uint64_t Dev() const { return FDev; }
    int ReleaseFd();

private:
    bool Fill();
    int Check(int fd, uint64_t dev);
    void FreeBuffer();

    int FFd = -1;
    uint64_t FDev = 0;
    char* FBuf = nullptr;
    int FBufSize = 0;
    int FPos = 0;
    int FEnd = 0;
    bool FAtEnd = false;
    bool FFoldersOnly = false;
    bool FNamesOnly = false;
    bool FBufLent = false;
    int FReadError = 0;
    // Windows: 0 until the first batch, which restarts the listing.
    uint32_t FIndex = 0;
};

// Opens a folder by its path for reading its entries, one name at a time when
// the path is longer than the kernel takes at once. Gives the descriptor, or
// -1 with errno set.
int OpenFolderPath(const char* path);
