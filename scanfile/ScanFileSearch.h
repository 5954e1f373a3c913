// The folder search over a tree read whole from a scan file, with the shape
// of the file system's search (platform/DirectorySearch.h): a walk opens the
// root, lists a folder's entries in the file's order, and opens a sub-folder
// from the search that listed it. The tree is owned by the caller and must
// outlive every search over it. Only tests and benchmarks walk a tree held
// whole; the program walks a file as a stream (ScanFileStreamSearch.h).
#pragma once

#include "scanfile/ScanFileDirEntry.h"
#include "scanfile/ScanFileTree.h"

#include <cstdint>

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
