// A cursor over the listings of a TFolderReadAhead: the entries of one
// folder as a reader listed them once, in the file system's order, handed out
// as TDirEntry. The walk opens the root here and each sub-folder from the
// entry its parent gave last, so it takes the listings in its own order. A
// cursor holds its folder's listing until Close or destruction, which give it
// back to the read-ahead; every cursor and the read-ahead stay on the walk's
// thread, and the read-ahead must outlive them.
#pragma once

#include "platform/DirectorySearch.h"
#include "platform/FolderReadAhead.h"

#include <cstdint>

class TListingCursor {
public:
    TListingCursor() = default;
    ~TListingCursor() { Close(); }
    TListingCursor(const TListingCursor&) = delete;
    TListingCursor& operator=(const TListingCursor&) = delete;

    // Starts at the folder given by its path (as TDirectorySearch::Open opens
    // it), with its listing and those of every folder below it read by
    // readAhead. Gives 0 or the system's error number (ECANCELED once the
    // read-ahead stopped).
    int Open(const char* path, TFolderReadAhead& readAhead);
    // Starts at the sub-folder `name` of parent, which must be the entry that
    // parent's Next gave last: ENOTDIR for any other.
    int OpenChild(const TListingCursor& parent, const char* name);
    // The next entry of the listing, or false at its end.
    bool Next(TDirEntry& entry);
    // 0, or the system's error number of the first entry that the reader
    // could not stat (see TDirectorySearch::ReadError): known from the moment
    // the cursor opened.
    int ReadError() const;
    void Close();
    bool IsOpen() const { return FNode != nullptr; }

private:
    TFolderReadAhead* FAhead = nullptr;
    TFolderNode* FNode = nullptr;
    uint32_t FIndex = 0;
};
