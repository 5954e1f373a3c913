// One folder's search over a TScanFileStream, with the shape of the file
// system's search: the root, then the folder entry that the parent's search
// gave last. The stream does the reading; the search only says which level
// of it is its own.
#pragma once

#include "scanfile/ScanFileDirEntry.h"
#include "scanfile/ScanFileStream.h"

#include <cstddef>

// One folder's search; the stream must outlive it.
class TScanFileStreamSearch {
public:
    explicit TScanFileStreamSearch(TScanFileStream& stream) : FStream(stream) {}

    // The root. 0, EIO when the file says it could not be read (what it
    // lists of it is still listed), or ENOENT after a fault.
    int Open();
    // The folder entry that the parent search gave last, before that
    // search moved on: 0, EIO as for the root, ENOTDIR for any other entry.
    int OpenChild(const TScanFileDirEntry& entry);
    bool Next(TScanFileDirEntry& entry);
    void Close() { FOpen = false; }
    bool IsOpen() const { return FOpen; }
    bool Failed() const { return FStream.Failed(); }

private:
    TScanFileStream& FStream;
    size_t FLevel = 0;
    bool FOpen = false;
};
