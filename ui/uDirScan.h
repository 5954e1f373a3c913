// The sub-folder enumeration behind the disk tree view: a walk that hands each
// sub-folder and file of a folder to callbacks, and the two services built on
// it. Qt-free. The callbacks and the list belong to the caller; the walk keeps
// nothing after it returns.
#pragma once

#include "platform/DirectorySearch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The entry as the folder search describes it; the callbacks read its Name,
// which is valid only during the call.
using TSearchRec = TDirEntry;

// Path is the folder being listed, without a trailing separator (but "/"
// stays "/"); FullName is Path joined with the entry's name. Setting Stop ends
// the listing of the folder being listed; the folders above it go on.
using TDirScanEvent =
    std::function<void(std::string_view Path, std::string_view FullName,
                       const TSearchRec& SearchRec, int32_t UserValue, bool& Stop)>;

inline constexpr uint8_t gfNamesOnly = 1;
inline constexpr uint8_t gfRecursive = 2;

// Depth first, in the file system's order. Links and mount points of other
// filesystems are neither reported as folders nor entered. A folder that
// cannot be read reports nothing; an exception of a callback reaches the
// caller.
void EnumDirectory(std::string_view Path, bool Recurse, int32_t UserValue,
                   const TDirScanEvent& OnFolder, const TDirScanEvent& OnFile);

// Appends the sub-folders of Path (names, or full paths) to Strings.
void GetSubFolders(std::string_view Path, std::vector<std::string>& Strings, uint8_t Options);

// Whether Path holds a sub-folder; reads only up to the first one.
bool HasSubFolders(std::string_view Path);

// The collector behind GetSubFolders.
class TGFObject {
public:
    TGFObject(std::vector<std::string>& strings, uint8_t options)
        : Strings(strings), Options(options) {}
    void AddFolder(std::string_view Path, std::string_view FullName, const TSearchRec& SearchRec,
                   int32_t UserValue, bool& Stop);

    std::vector<std::string>& Strings;
    uint8_t Options;
};

// The probe behind HasSubFolders.
class TGFFolderExistsObj {
public:
    void FolderFound(std::string_view Path, std::string_view FullName, const TSearchRec& SearchRec,
                     int32_t UserValue, bool& Stop);

    bool Found = false;
};
