#include "scan/FolderAndExtInfo.h"

#include "platform/ListingCursor.h"
#include "platform/Paths.h"
#include "scan/FolderSearch.h"
#include "scan/RunFilling.h"
#include "scan/ScanObserver.h"
#include "storage/SmallBlocks.h"
#include "util/SizeMath.h"

#include <chrono>
#include <memory>

namespace {

struct BusyGuard {
    bool& Flag;
    explicit BusyGuard(bool& f) : Flag(f) { Flag = true; }
    ~BusyGuard() { Flag = false; }
};

constexpr int64_t kPollNanoseconds = 2'000'000;
// Entries walked between two looks at the clock.
constexpr uint32_t kEntriesPerLook = 64;
// Folders freed between two looks at the clock.
constexpr int32_t kFoldersPerSlice = 1024;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The search of a TFolderSource in the shape of the file system's. A fault
// in the source stops the walk as a stop request would.
class TSourceSearch {
public:
    int Open(TFolderSource& source, bool& stop) {
        FSource = &source;
        FStop = &stop;
        return Checked(source.OpenRoot(FSearch));
    }
    int OpenChild(const TSourceSearch& parent, const char*) {
        FSource = parent.FSource;
        FStop = parent.FStop;
        return Checked(parent.FSearch->OpenChild(FSearch));
    }
    bool Next(TDirEntry& entry) {
        if (FSearch && FSearch->Next(entry)) return true;
        Checked(0);
        return false;
    }
    bool Lists() const { return FSearch != nullptr; }

private:
    int Checked(int error) {
        if (FSource->Failed()) *FStop = true;
        return error;
    }

    TFolderSource* FSource = nullptr;
    bool* FStop = nullptr;
    std::unique_ptr<TFolderSearch> FSearch;
};

// Whether a folder that gave an error still lists what was read of it: a
// scan file keeps the part of a folder its writer could read.
bool ListsAfterError(const TListingCursor&) {
    return false;
}
bool ListsAfterError(const TSourceSearch& search) {
    return search.Lists();
}

// An entry of an open folder that could not be read: known as the folder opens.
int ReadErrorOf(const TListingCursor& search) {
    return search.ReadError();
}
int ReadErrorOf(const TSourceSearch&) {
    return 0;
}

} // namespace

void TFolderAndExtInfo::Reset() {
    ClearRecords(nullptr);
    TrimBlockPools();
}

void TFolderAndExtInfo::ClearRecords(bool* stop) {
    Extensions.Clear();
    FRuns.Clear();
    // A large scan's folders take a good part of a second to free: from the
    // end, a slice between two polls.
    for (int32_t n = Folders.Count(); n > 0;) {
        n = n > kFoldersPerSlice ? n - kFoldersPerSlice : 0;
        Folders.SetCount(n);
        if (stop != nullptr) Poll(*stop);
    }
    FTotalSize = 0;
    FErrors.clear();
    FLinked = {};
    // The spare slots' nested buffers hold pool blocks too: without the
    // shrinks little of a large scan's memory would go back.
    Folders.ShrinkToCount();
    Extensions.ShrinkToCount();
}

bool TFolderAndExtInfo::Poll(bool& stop) {
    if (!OnPoll) return false;
    const int64_t now = Now();
    if (now - FLastPoll < kPollNanoseconds) return false;
    FLastPoll = now;
    OnPoll(*this, stop);
    return stop;
}

template <class TWalk> bool TFolderAndExtInfo::Run(std::string_view path, const TWalk& walk) {
    if (FBusy) return false;
    BusyGuard busy(FBusy);
    bool stop = false;
    // The last scan's records go under polls, Counts() saying nothing
    // meanwhile; their memory stays for this scan to reuse, and what this
    // scan leaves of it is given back at its end (trimming here took longer
    // than the freeing, only for the walk to fault the pages in again). A
    // stop asked meanwhile ends the walk at the root.
    FRootPath.clear();
    FLastPoll = Now();
    ClearRecords(&stop);
    FRootPath = path;
    if (FRootPath.empty() || FRootPath.back() != PathDelim) FRootPath.push_back(PathDelim);
    FTotalSize = walk(TPathText(StripTrailingDelim(path)), stop);
    FLinked = {};
    const bool result = !stop;
    if (stop) Reset();
    Folders.Sort();
    if (result) TrimBlockPools();
    return result;
}

bool TFolderAndExtInfo::Scan(std::string_view path) {
    return Run(path, [this](const TPathText& root, bool& stop) {
        // The workers make the pages of the record pools ahead of the walk.
        TFolderReadAhead readAhead(
            Threads > 0 ? Threads : TFolderReadAhead::DefaultThreads(),
            [this, &stop] { return Poll(stop); }, PrepareBlockPools);
        return ScanFolder<TListingCursor>(
            root,
            [&readAhead](TListingCursor& search, const char* fullPath) {
                return search.Open(fullPath, readAhead);
            },
            stop);
    });
}

bool TFolderAndExtInfo::Scan(TFolderSource& source) {
    if (source.Failed()) return false;
    TScanObserver* const observer = Observer;
    Observer = nullptr;
    const bool result = Run(source.RootName(), [this, &source](const TPathText& root, bool& stop) {
        return ScanFolder<TSourceSearch>(
            root,
            [&source, &stop](TSourceSearch& search, const char*) {
                return search.Open(source, stop);
            },
            stop);
    });
    Observer = observer;
    // A damaged source leaves no scan behind, not even its root.
    if (source.Failed()) FRootPath.clear();
    return result && !source.Failed();
}

// The walk of one tree: depth first in pre-order, as a recursion would go,
// but with the levels on the heap, since a tree may be deeper than any call
// stack. Enter, AddFile and Leave are the steps of the recursive walk.
template <class TSearch, class TOpenRoot> class TFolderAndExtInfo::TTreeWalk {
public:
    TTreeWalk(TFolderAndExtInfo& info, const TOpenRoot& openRoot, bool& stop)
        : FInfo(info), FOpenRoot(openRoot), FStop(stop), FFill(info.Extensions, info.FRuns) {}

    int64_t Run(const TPathText& rootPath) {
        FFullPath = rootPath.Str();
        try {
            Walk(rootPath);
        } catch (...) {
            // What was gathered so far stays: the folders still open get the
            // files met below them, as far as memory allows.
            try {
                while (!FFrames.empty())
                    Leave(false);
                FFill.Finish(FInfo.Folders);
            } catch (...) {
            }
            throw;
        }
        if (!FStop) FFill.Finish(FInfo.Folders);
        return FRootTotal;
    }

private:
    // One folder being walked: what one level of a recursive walk keeps on
    // the call stack. Its full path is the first PathLength bytes of
    // FFullPath; the records share Path's characters instead.
    struct TFrame {
        TPathText Path;
        int32_t FolderIndex;
        size_t PathLength;
        int64_t Total = 0;
        char Delim;
        TSearch Search;

        TFrame(TPathText path, int32_t folderIndex, std::string_view fullPath)
            : Path(std::move(path)), FolderIndex(folderIndex), PathLength(fullPath.size()),
              Delim(JoinDelim(fullPath)) {}
    };

    void Walk(const TPathText& rootPath) {
        TDirEntry entry;
        uint32_t sinceLook = 0;
        if (!Enter(rootPath, -1, nullptr)) return;
        while (!FFrames.empty() && !FStop) {
            TFrame& f = *FFrames.back();
            if (!f.Search.Next(entry)) {
                Leave(true);
                // The way back up a deep chain meets no entries: it is
                // polled by the folders it leaves (a stop is heard there).
                if (++sinceLook == kEntriesPerLook) {
                    sinceLook = 0;
                    FInfo.Poll(FStop);
                }
                continue;
            }
            if (++sinceLook == kEntriesPerLook) {
                sinceLook = 0;
                if (FInfo.Poll(FStop)) return;
            }
            if (FInfo.Observer) FInfo.Observer->Entry(entry);
            if (entry.IsReparse) continue;
            if (entry.IsDir) {
                FInfo.Folders.Add();
                FFullPath.resize(f.PathLength);
                if (f.Delim) FFullPath.push_back(f.Delim);
                FFullPath.append(entry.Name);
                Enter(TPathText::Child(f.Path, f.Delim, entry.Name), FInfo.Folders.LastIndex(),
                      entry.Name.data());
                continue;
            }
            AddFile(f, entry);
        }
    }

    // Progress, then the folder is opened and its record named. False when
    // it is not walked: stopped, or it could not be listed.
    bool Enter(TPathText path, int32_t folderIndex, const char* name) {
        if (FInfo.OnProgress) FInfo.OnProgress(FInfo, FFullPath, FStop);
        if (FStop) return false;
        auto frame = std::make_unique<TFrame>(std::move(path), folderIndex, FFullPath);
        const bool isRoot = FFrames.empty();
        int error = isRoot ? FOpenRoot(frame->Search, FFullPath.c_str())
                           : frame->Search.OpenChild(FFrames.back()->Search, name);
        if (FStop) return false;
        // Opened but not all of it read: an error of the folder all the
        // same, though what could be read of it counts.
        const bool partly = error == 0 && (error = ReadErrorOf(frame->Search)) != 0;
        if (folderIndex >= 0) FInfo.Folders.Items[folderIndex].Path = frame->Path;
        TScanObserver* const observer = FInfo.Observer;
        if (observer) {
            if (isRoot)
                observer->Root(FFullPath, error);
            else
                observer->Enter(error);
        }
        if (error != 0) {
            FInfo.FErrors.push_back({FFullPath, error});
            if (!partly && !ListsAfterError(frame->Search)) {
                if (observer) observer->Leave();
                return false;
            }
        }
        FFill.Enter(folderIndex >= 0 ? FInfo.Folders.Items[folderIndex].Extensions : nullptr);
        FFrames.push_back(std::move(frame));
        return true;
    }

    void AddFile(TFrame& f, const TDirEntry& entry) {
        // Later names of a file with several names are passed over like
        // links: the first name met stands for the file.
        if (entry.Links > 1 && !FInfo.CountLinks &&
            !FInfo.FLinked.insert({entry.Dev, entry.Ino}).second)
            return;
        const int64_t size = FInfo.DiskUsage ? entry.DiskSize : entry.Size;
        FFill.AddFile(entry.Ext(), entry.ExtHash, TPathText::Child(f.Path, f.Delim, entry.Name),
                      size);
        f.Total = AddSizes(f.Total, size);
    }

    // The innermost folder ends (listed to its end when finished): its total
    // and statistics go to the folder above.
    void Leave(bool finished) {
        TFrame& f = *FFrames.back();
        if (f.FolderIndex >= 0) FInfo.Folders.Items[f.FolderIndex].Size = f.Total;
        FFill.Leave();
        const int64_t total = f.Total;
        FFrames.pop_back();
        if (FFrames.empty())
            FRootTotal = total;
        else
            FFrames.back()->Total = AddSizes(FFrames.back()->Total, total);
        if (finished && FInfo.Observer) FInfo.Observer->Leave();
    }

    TFolderAndExtInfo& FInfo;
    const TOpenRoot& FOpenRoot;
    bool& FStop;
    TRunFilling FFill;
    std::vector<std::unique_ptr<TFrame>> FFrames;
    // The full path of the folder being entered, for the progress routine and
    // the system; records keep only their own names.
    std::string FFullPath;
    int64_t FRootTotal = 0;
};

template <class TSearch, class TOpenRoot>
int64_t TFolderAndExtInfo::ScanFolder(const TPathText& rootPath, const TOpenRoot& openRoot,
                                      bool& stop) {
    return TTreeWalk<TSearch, TOpenRoot>(*this, openRoot, stop).Run(rootPath);
}
