// A scan read from a file in ncdu's JSON export format, held compactly: every
// folder's entries lie side by side in file order, folders are numbered in
// pre-order (the root is folder 0), and names live in one shared arena. The
// tree owns everything it holds; the reader fills it and hands it over whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why an entry was left out of the scan that wrote the file (ncdu's
// "excluded" values). A left-out entry is listed but never counted.
enum TScanFileExclusion : uint8_t {
    sxNone,
    sxPattern, // "pattern": an exclude pattern of the writer matched it
    sxOtherFs, // "otherfs": a mount point of another filesystem
    sxKernFs,  // "kernfs": a kernel pseudo filesystem
    sxFrmLnk,  // "frmlnk": a firmlink (macOS)
    sxOther,   // any other value
};

enum TScanFileFlag : uint16_t {
    sfDir = 1,        // a folder: Folder is its index
    sfNotReg = 2,     // neither a regular file nor a folder (a link, a device, a FIFO)
    sfReadError = 4,  // a folder that could not be read, or only in part
    sfHardLinks = 8,  // the file has more than one name ("hlnkc")
    sfHasIno = 16,    // Ino was given
    // A later name of a file counted at an earlier one, as gdu marks it (gdu
    // writes the inode only at these names, so they cannot be matched up).
    sfLinkRepeat = 32,
    // A file without "dsize" in a file whose writer does not leave out a
    // zero one (ncdu and gdu do): its disk use is taken to be its size.
    sfNoDiskSize = 64,
};

struct TScanFileEntry {
    uint64_t NameOffset = 0; // into TScanFileTree::Names
    uint32_t NameLength = 0;
    uint32_t Folder = 0; // for a folder entry: its index in Folders
    int64_t Size = 0;     // "asize": apparent size in bytes
    int64_t DiskSize = 0; // "dsize": bytes allocated on disk
    uint64_t Dev = 0;     // "dev", inherited from the enclosing folder when missing
    uint64_t Ino = 0;
    uint32_t NLink = 0; // 0 when the file did not say
    uint16_t Flags = 0;
    TScanFileExclusion Excluded = sxNone;

    bool IsDir() const { return Flags & sfDir; }
    bool Has(TScanFileFlag flag) const { return Flags & flag; }
};

// One entry as the writer takes it and as the tree gives it back: what an
// entry holds, with its name in place.
struct TScanFileItem {
    std::string_view Name;
    uint16_t Flags = 0; // TScanFileFlag bits; sfDir for a folder
    TScanFileExclusion Excluded = sxNone;
    int64_t Size = 0;
    int64_t DiskSize = 0;
    uint64_t Dev = 0;
    uint64_t Ino = 0;
    uint32_t NLink = 0;

    bool IsDir() const { return Flags & sfDir; }
};

struct TScanFileFolder {
    uint32_t First = 0; // its first entry in TScanFileTree::Entries
    uint32_t Count = 0;
    uint64_t Dev = 0;
    bool ReadError = false;
};

struct TScanFileTree {
    // The root folder's name as written: the full path that was scanned.
    std::string RootName;
    int Minor = 0; // the format's minor version
    std::string ProgName, ProgVer; // which program wrote the file, when it says
    int64_t Timestamp = -1;        // when it was written (seconds since 1970), -1 if not given
    // Some file counted has no "dsize" (sfNoDiskSize): a disk-use scan of
    // the tree counts those files' apparent sizes.
    bool MissingDiskSizes = false;

    std::vector<TScanFileFolder> Folders;
    std::vector<TScanFileEntry> Entries;
    std::string Names;

    std::string_view Name(const TScanFileEntry& entry) const {
        return std::string_view(Names).substr(entry.NameOffset, entry.NameLength);
    }
    std::span<const TScanFileEntry> EntriesOf(const TScanFileFolder& folder) const {
        return std::span<const TScanFileEntry>(Entries).subspan(folder.First, folder.Count);
    }
    TScanFileItem Item(const TScanFileEntry& e) const {
        return {Name(e), e.Flags, e.Excluded, e.Size, e.DiskSize, e.Dev, e.Ino, e.NLink};
    }
    void Clear() { *this = TScanFileTree(); }
};
