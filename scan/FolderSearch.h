// The folder search of a tree that is not the file system's (a scan file's),
// as the walk reads it: the entries of one folder at a time, each given as a
// live scan gives it (TDirEntry). A source opens the root; each search opens
// the sub-folders it lists. All calls come on the walk's thread; the walk
// owns the searches, the caller the source, which outlives the scan.
#pragma once

#include <memory>
#include <string>

struct TDirEntry;

class TFolderSearch {
public:
    virtual ~TFolderSearch() = default;
    // The next entry, or false at the folder's end. entry.Name stays valid
    // until the next call.
    virtual bool Next(TDirEntry& entry) = 0;
    // Opens the sub-folder that the entry Next gave last names, before this
    // search moves on. 0 or the system's error number. child is set when the
    // folder lists entries: always with 0, and with an error for a folder of
    // which only a part could be read.
    virtual int OpenChild(std::unique_ptr<TFolderSearch>& child) = 0;
};

class TFolderSource {
public:
    virtual ~TFolderSource() = default;
    // The root's path, as the records spell it.
    virtual std::string RootName() const = 0;
    // Opens the root, as TFolderSearch::OpenChild opens a sub-folder.
    virtual int OpenRoot(std::unique_ptr<TFolderSearch>& root) = 0;
    // True once a fault was found in the source: the walk ends as at a stop
    // request.
    virtual bool Failed() const = 0;
};
