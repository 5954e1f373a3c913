// One entry of a scan file as a walk meets it through a folder search over
// the file (ScanFileSearch.h, ScanFileStreamSearch.h): what the file says of
// it, turned into what the walk asks of the file system, by the rules of the
// scan.
#pragma once

#include "scanfile/ScanFileEntry.h"

#include <cstdint>
#include <string_view>

struct TScanFileDirEntry {
    std::string_view Name; // valid as long as the tree; over a stream, until its next entry
    bool IsDir = false;
    // Never descended, never counted, as a link or a mount point in a live
    // scan: what the file marks as not a regular file or as left out.
    bool IsReparse = false;
    // A later name of a file with several names, where the file says so
    // without its inode (gdu): passed over unless every name counts.
    bool IsLinkRepeat = false;
    int64_t Size = 0;     // the apparent size, as a live scan counts it
    int64_t DiskSize = 0; // "dsize": the bytes allocated on disk
    uint64_t Dev = 0;
    uint64_t Ino = 0;    // 0 when the file did not give it
    uint32_t NLink = 1;  // 1 when the file did not give it; 2 for "hlnkc" alone
    uint32_t Folder = 0; // for a folder in the file: what OpenChild opens; else 0
};

// What the file says of an entry, as the walk asks it of the file system.
TScanFileDirEntry ScanFileDirEntry(const TScanFileEntry& e, std::string_view name);
