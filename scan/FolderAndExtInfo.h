// The scan engine: walks a folder tree depth first on the calling thread and
// leaves, for every folder below the root, its total size and statistics by
// extension, and for the whole tree the statistics and the total. It owns
// Folders and Extensions; their records are replaced by each Scan.
//
// Order of calls seen by OnProgress: once per folder entered, the root first,
// in depth-first pre-order, before the folder is listed. Setting Stop there
// ends the walk at the next folder; the results are then reset. OnPoll comes
// between them, on the same thread. Worker threads read folders ahead of the
// walk (Threads); they never touch the records, and every worker has ended
// when Scan returns or throws.
#pragma once

#include "scan/RunFilling.h"
#include "scan/ScanRecords.h"
#include "util/SizeMath.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TFolderAndExtInfo;
class TFolderSource;
class TScanObserver;

// Sender, the folder about to be listed (no trailing separator, except "/"),
// and the scan's stop flag.
using TScanProgressEvent =
    std::function<void(TFolderAndExtInfo& sender, std::string_view path, bool& stop)>;

// A folder the walk could not list (the root included), with the system's
// error number. Its record stays, with size 0, as for an empty folder.
struct TScanError {
    std::string Path; // as the folder records spell it
    int Error = 0;
};

// Called between the progress calls, at least every few milliseconds of work
// inside one large folder, so that a stop request or the window's events need
// not wait for the next folder. Setting stop ends the walk as at a progress call.
using TScanPollEvent = std::function<void(TFolderAndExtInfo& sender, bool& stop)>;

// What a scan has met: the folders (the root included), the files and their
// bytes as they are counted into the totals.
struct TScanCounts {
    int64_t Folders = 0;
    int64_t Files = 0;
    int64_t Bytes = 0;
};

class TFolderAndExtInfo {
    // Every file of the last scan, in walk order, by extension: what the
    // records' file lists are made from. Declared first, so that it goes
    // last.
    TFileRuns FRuns;

public:
    TFolderAndExtInfo() = default;
    TFolderAndExtInfo(const TFolderAndExtInfo&) = delete;
    TFolderAndExtInfo& operator=(const TFolderAndExtInfo&) = delete;

    TFolderBuffer Folders;
    TExtensionBuffer Extensions;
    TScanProgressEvent OnProgress;
    TScanPollEvent OnPoll;
    // Threads that read folders: the walk's own and Threads - 1 workers that
    // read ahead of it. 0 for the machine's default, 1 for no worker at all.
    int Threads = 0;
    // Counts a file with several names at each name, as du -l does; by
    // default the first name met stands for the file.
    bool CountLinks = false;
    // Counts the bytes allocated on disk (TDirEntry::DiskSize, as du counts
    // without --apparent-size) in place of the apparent size.
    bool DiskUsage = false;
    // Told of every entry and folder as the walk meets it; owned by the caller.
    TScanObserver* Observer = nullptr;

    int64_t TotalSize() const { return FTotalSize; }
    const std::string& RootPath() const { return FRootPath; }
    bool Busy() const { return FBusy; }
    // What the walk has met so far, read from the records (no counter in the
    // walk): for a progress display, from OnProgress or OnPoll; after a scan,
    // what it found. Costs one pass over the extension records.
    TScanCounts Counts() const {
        TScanCounts c;
        if (FRootPath.empty()) return c;
        c.Folders = int64_t{Folders.Count()} + 1;
        for (int32_t i = 0; i < Extensions.Count(); ++i) {
            c.Files += Extensions.Items[i].FileCount;
            c.Bytes = AddSizes(c.Bytes, Extensions.Items[i].Size);
        }
        return c;
    }
    // The folders of the last scan that could not be listed, in walk order.
    const std::vector<TScanError>& Errors() const { return FErrors; }

    // True when the walk ran to its end; false when it was stopped (results
    // reset) or another scan was running (nothing touched).
    bool Scan(std::string_view path);
    // The same walk over a tree that source gives (a scan file's: see
    // scanfile/ScanFileScan.h): the records, their order, the progress calls,
    // Stop and the rule for files with several names are those of a live scan
    // of that tree. Observer is not called. A fault found in the source ends
    // the walk with the results reset and no root path; false then.
    bool Scan(TFolderSource& source);

private:
    // TSearch: the folder search (the file system's or a scan file's);
    // openRoot(search, path) opens the root.
    template <class TSearch, class TOpenRoot>
    int64_t ScanFolder(const TPathText& path, const TOpenRoot& openRoot, bool& stop);
    template <class TSearch, class TOpenRoot> class TTreeWalk;
    template <class TWalk> bool Run(std::string_view path, const TWalk& walk);
    // Calls OnPoll when a few milliseconds have passed since the last call.
    bool Poll(bool& stop);
    // Frees the records and gives their memory back to the system.
    void Reset();
    // Frees the records, keeping the memory; polls as it goes when stop is
    // given.
    void ClearRecords(bool* stop);

    struct TFileId {
        uint64_t Dev, Ino;
        bool operator==(const TFileId&) const = default;
    };
    struct TFileIdHash {
        size_t operator()(const TFileId& f) const { return f.Ino * 0x9E3779B97F4A7C15ull ^ f.Dev; }
    };

    int64_t FTotalSize = 0;
    std::string FRootPath;
    std::vector<TScanError> FErrors;
    // Files with several names whose first name the walk has met.
    std::unordered_set<TFileId, TFileIdHash> FLinked;
    int64_t FLastPoll = 0;
    bool FBusy = false;
};
