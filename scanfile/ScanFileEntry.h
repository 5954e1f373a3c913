// What a scan file says of one entry, in ncdu's JSON export format: its
// flags and exclusion, as the parser and the tree hold it (TScanFileEntry,
// its name kept apart) and as the writer takes it (TScanFileItem, its name
// in place).
#pragma once

#include <cstdint>
#include <string_view>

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
    sfDir = 1,       // a folder: Folder is its index
    sfNotReg = 2,    // neither a regular file nor a folder (a link, a device, a FIFO)
    sfReadError = 4, // a folder that could not be read, or only in part
    sfHardLinks = 8, // the file has more than one name ("hlnkc")
    sfHasIno = 16,   // Ino was given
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
    uint32_t Folder = 0;  // for a folder entry: its index in Folders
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
