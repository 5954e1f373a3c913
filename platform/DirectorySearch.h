// The folder search: the entries of one folder, in the file system's order,
// with what the walks need of each. A search opens its folder relative to its
// parent's descriptor, so depth is not bounded by the length of a full path;
// nothing is followed, nothing is automounted, nothing is written.
// One search owns one descriptor until Close or destruction.
#pragma once

#include <cstdint>
#include <string_view>

struct TDirEntry {
    std::string_view Name; // zero-terminated; valid until the next call of Next
    bool IsDir = false;
    // A symbolic link of any type, or a folder on another filesystem than the
    // one searched (a mount point): never descended, never counted.
    bool IsReparse = false;
    int64_t Size = 0; // bytes of a regular file; 0 for anything else
};

class TDirectorySearch {
public:
    TDirectorySearch() = default;
    ~TDirectorySearch() { Close(); }
    TDirectorySearch(const TDirectorySearch&) = delete;
    TDirectorySearch& operator=(const TDirectorySearch&) = delete;

    // Starts the search of a folder given by its path (followed if it is a
    // link: the user named it). Gives 0 or the system's error number.
    int Open(const char* path);
    // Starts the search of the entry `name` of an open search, which must be
    // a folder on the same filesystem and not a link.
    int OpenChild(const TDirectorySearch& parent, const char* name);
    // The next entry other than "." and "..", or false at the end or on error.
    bool Next(TDirEntry& entry);
    void Close();
    bool IsOpen() const { return FFd >= 0; }

private:
    bool Fill();

    int FFd = -1;
    uint64_t FDev = 0;
    char* FBuf = nullptr;
    int FBufSize = 0;
    int FPos = 0;
    int FEnd = 0;
    bool FAtEnd = false;
};

// Lets a walk hold one open search per folder level of a very deep tree:
// raises the soft limit of open descriptors to the hard limit.
void RaiseOpenFileLimit();
