// The folder search over a tree read from a scan file, with the shape of the
// file system's search (platform/DirectorySearch.h): a walk opens the root,
// lists a folder's entries in the file's order, and opens a sub-folder from
// the search that listed it. What the file says of an entry becomes what the
// walk asks of the file system, by the rules of the scan. The tree is owned
// by the caller and must outlive every search over it.
#pragma once

#include "scanfile/ScanFileTree.h"

#include <cstdint>
#include <string_view>

struct TScanFileDirEntry {
    std::string_view Name; // valid as long as the tree
    bool IsDir = false;
    // Never descended, never counted, as a link or a mount point in a live
    // scan: what the file marks as not a regular file or as left out.
    bool IsReparse = false;
    // A later name of a file with several names, where the file says so
    // without its inode (gdu): passed over unless every name counts.
    bool IsLinkRepeat = false;
    int64_t Size = 0; // the apparent size, as a live scan counts it
    int64_t DiskSize = 0; // "dsize": the bytes allocated on disk
    uint64_t Dev = 0;
    uint64_t Ino = 0;     // 0 when the file did not give it
    uint32_t NLink = 1;   // 1 when the file did not give it; 2 for "hlnkc" alone
    uint32_t Folder = 0;  // for a folder in the file: what OpenChild opens; else 0
};

// What the file says of an entry, as the walk asks it of the file system.
TScanFileDirEntry ScanFileDirEntry(const TScanFileEntry& e, std::string_view name);

class TScanFileSearch {
public:
    explicit TScanFileSearch(const TScanFileTree& tree) : FTree(tree) {}

    // Starts the search of the root. 0, EIO when the file says that the
    // folder could not be read (what it lists of it is still listed), or
    // ENOENT for an empty tree.
    int Open();
    // Starts the search of a folder entry that a search of this tree gave,
    // at any time after (a walk may list a whole folder before it descends).
    // ENOTDIR for an entry that has no folder in the file: a file, or a mount
    // point that the writer did not enter.
    int OpenChild(const TScanFileDirEntry& entry);
    // The next entry in the file's order, or false at the end.
    bool Next(TScanFileDirEntry& entry);
    void Close() { FOpen = false; }
    bool IsOpen() const { return FOpen; }
    bool Failed() const { return false; } // a tree in memory is whole

private:
    int OpenFolder(uint32_t folder);

    const TScanFileTree& FTree;
    uint32_t FNext = 0, FEnd = 0;
    bool FOpen = false;
};
