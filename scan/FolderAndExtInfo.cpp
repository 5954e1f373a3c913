#include "scan/FolderAndExtInfo.h"

#include "platform/DirectorySearch.h"
#include "platform/FolderReadAhead.h"
#include "platform/Paths.h"
#include "scan/ScanObserver.h"
#include "scanfile/ScanFileSearch.h"
#include "scanfile/ScanFileStreamSearch.h"
#include "storage/SmallBlocks.h"
#include "util/SizeMath.h"

#include <chrono>
#include <memory>
#include <optional>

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

// One folder being walked: what one level of a recursive walk would keep on
// the call stack. Its full path is the first PathLength bytes of the walk's
// running path; the records share Path's characters instead.
template <class TSearch> struct TFrame {
    TPathText Path;
    int32_t FolderIndex;
    size_t PathLength;
    int64_t Total = 0;
    char Delim;
    int32_t Child = -1; // the sub-folder being walked, by its record's index
    // For each of the folder's extension records, by index: where its files
    // begin in the whole-scan record of that extension.
    std::vector<int32_t> Starts;
    TSearch Search;

    TFrame(TPathText path, int32_t folderIndex, std::string_view fullPath)
        : Path(std::move(path)), FolderIndex(folderIndex), PathLength(fullPath.size()),
          Delim(JoinDelim(fullPath)) {}
};

// The walk's view of a scan file's folder, from a tree in memory or from the
// file as it is read: its entries as the file system's search gives them. A
// later name of a file whose writer gave no inode for its first name is
// passed over here, since no (dev, ino) pair can match it. A fault in the
// file stops the walk as a stop request would.
template <class TSource, class TSearch> class TFileSearch {
public:
    int Open(TSource& source, bool countLinks, bool& stop) {
        FSource = &source;
        FCountLinks = countLinks;
        FStop = &stop;
        FSearch.emplace(source);
        return Checked(FSearch->Open());
    }
    int OpenChild(const TFileSearch& parent, const char*) {
        FSource = parent.FSource;
        FCountLinks = parent.FCountLinks;
        FStop = parent.FStop;
        FSearch.emplace(*FSource);
        return Checked(FSearch->OpenChild(parent.FLast));
    }
    bool Next(TDirEntry& entry) {
        do {
            if (!FSearch->Next(FLast)) {
                Checked(0);
                return false;
            }
        } while (FLast.IsLinkRepeat && !FCountLinks);
        entry.Name = FLast.Name;
        entry.IsDir = FLast.IsDir;
        entry.IsReparse = FLast.IsReparse;
        entry.Size = FLast.Size;
        entry.DiskSize = FLast.DiskSize;
        entry.Dev = FLast.Dev;
        entry.Ino = FLast.Ino;
        // Without an inode the names cannot be told apart: each is its own file.
        entry.Links = FLast.Ino != 0 ? FLast.NLink : 1;
        return true;
    }
    bool IsOpen() const { return FSearch && FSearch->IsOpen(); }

private:
    int Checked(int error) {
        if (FSearch->Failed()) *FStop = true;
        return error;
    }

    TSource* FSource = nullptr;
    bool FCountLinks = false;
    bool* FStop = nullptr;
    std::optional<TSearch> FSearch;
    TScanFileDirEntry FLast;
};
using TTreeSearch = TFileSearch<const TScanFileTree, TScanFileSearch>;
using TStreamSearch = TFileSearch<TScanFileStream, TScanFileStreamSearch>;

// Whether a folder that gave an error still lists what was read of it: a
// scan file keeps the part of a folder its writer could read.
bool ListsAfterError(const TDirectorySearch&) {
    return false;
}
template <class TSource, class TSearch>
bool ListsAfterError(const TFileSearch<TSource, TSearch>& search) {
    return search.IsOpen();
}

} // namespace

void TFolderAndExtInfo::Reset() {
    ClearRecords(nullptr);
    TrimBlockPools();
}

void TFolderAndExtInfo::ClearRecords(bool* stop) {
    Extensions.Clear();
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
    Extensions.Finish();
    // Each folder's records in extension order: the whole scan's order, by
    // number.
    std::vector<int32_t> place(static_cast<size_t>(Extensions.Count()) + 1, -1);
    for (int32_t i = 0; i < Extensions.Count(); ++i) {
        const int32_t id = Extensions.Items[i].Id;
        if (id < 0) continue;
        if (static_cast<size_t>(id) >= place.size()) place.resize(static_cast<size_t>(id) + 1, -1);
        place[static_cast<size_t>(id)] = i;
    }
    for (int32_t i = 0; i < Folders.Count(); ++i)
        Folders.Items[i].Extensions->FinishInPlaces(place);
    Folders.Sort();
    if (result) TrimBlockPools();
    return result;
}

bool TFolderAndExtInfo::Scan(std::string_view path) {
    return Run(path, [this](const TPathText& root, bool& stop) {
        TFolderReadAhead readAhead(Threads > 0 ? Threads : TFolderReadAhead::DefaultThreads(),
                                   [this, &stop] { return Poll(stop); });
        return ScanFolder<TDirectorySearch>(
            root,
            [&readAhead](TDirectorySearch& search, const char* fullPath) {
                return search.Open(fullPath, readAhead);
            },
            stop);
    });
}

template <class TSearch, class TSource>
bool TFolderAndExtInfo::ScanFile(const std::string& rootName, TSource& source) {
    TScanObserver* const observer = Observer;
    Observer = nullptr;
    const bool result = Run(rootName, [this, &source](const TPathText& root, bool& stop) {
        return ScanFolder<TSearch>(
            root,
            [this, &source, &stop](TSearch& search, const char*) {
                return search.Open(source, CountLinks, stop);
            },
            stop);
    });
    Observer = observer;
    return result;
}

bool TFolderAndExtInfo::Scan(const TScanFileTree& tree) {
    return ScanFile<TTreeSearch>(tree.RootName, tree);
}

bool TFolderAndExtInfo::Scan(TScanFileStream& stream) {
    if (stream.Failed()) return false;
    const std::string root = stream.RootName();
    const bool result = ScanFile<TStreamSearch>(root, stream);
    // A damaged file leaves no scan behind, not even its root.
    if (stream.Failed()) FRootPath.clear();
    return result && !stream.Failed();
}

// A folder's files of one extension, its sub-folders' included, are the files
// that the whole-scan record of that extension gained while the folder was
// walked: each folder's records are filled from those runs when its walk ends,
// one copy of each file record per level, as merging each sub-folder into its
// parent would give them. The parent learns where the runs of extensions new
// to it begin.
template <class TFrame>
void TFolderAndExtInfo::FinishFolder(TFrame& f, TFrame* parent) {
    TExtensionBuffer& mine = *Folders.Items[f.FolderIndex].Extensions;
    if (parent != nullptr && parent->FolderIndex >= 0) {
        TExtensionBuffer& up = *Folders.Items[parent->FolderIndex].Extensions;
        for (int32_t i = 0; i < mine.Count(); ++i) {
            const TExtensionRec& r = mine.Items[i];
            bool made;
            up.IndexOfId(r.Id, r.Ext.View(), r.Ext, made);
            if (made) parent->Starts.push_back(f.Starts[static_cast<size_t>(i)]);
        }
    }
    for (int32_t i = 0; i < mine.Count(); ++i)
        mine.SetFilesFrom(i, Extensions.RecordOfNumber(mine.Items[i].Id),
                          f.Starts[static_cast<size_t>(i)]);
    f.Starts.clear();
    mine.FinishUnordered();
}

// Depth first in pre-order, as a recursion would go, but with the levels on
// the heap: a tree may be deeper than any call stack. `result` carries the
// total of the folder just finished up to the level that descended into it.
template <class TSearch, class TOpenRoot>
int64_t TFolderAndExtInfo::ScanFolder(const TPathText& rootPath, const TOpenRoot& openRoot,
                                      bool& stop) {
    using TFrame = ::TFrame<TSearch>;
    std::vector<std::unique_ptr<TFrame>> frames;
    try {
        return WalkFolders<TSearch>(rootPath, openRoot, stop, frames);
    } catch (...) {
        // What was gathered so far stays: the folders still open get the
        // files met below them, as far as memory allows.
        try {
            for (size_t i = frames.size(); i-- > 0;)
                if (frames[i]->FolderIndex >= 0)
                    FinishFolder(*frames[i], i > 0 ? frames[i - 1].get() : nullptr);
            for (int32_t i = 0; i < Folders.Count(); ++i)
                Folders.Items[i].Extensions->Finish();
        } catch (...) {
        }
        throw;
    }
}

template <class TSearch, class TOpenRoot, class TFrames>
int64_t TFolderAndExtInfo::WalkFolders(const TPathText& rootPath, const TOpenRoot& openRoot,
                                       bool& stop, TFrames& frames) {
    using TFrame = typename TFrames::value_type::element_type;
    int64_t result = 0;
    TDirEntry entry;
    uint32_t sinceLook = 0;
    // The full path of the folder being entered, for the progress routine and
    // the system; records keep only their own names.
    std::string fullPath = rootPath.Str();

    const auto enter = [&](TPathText path, int32_t folderIndex, const char* name) {
        result = 0;
        if (OnProgress) OnProgress(*this, fullPath, stop);
        if (stop) return;
        auto frame = std::make_unique<TFrame>(std::move(path), folderIndex, fullPath);
        const bool isRoot = frames.empty();
        const int error = isRoot ? openRoot(frame->Search, fullPath.c_str())
                                 : frame->Search.OpenChild(frames.back()->Search, name);
        if (stop) return;
        if (folderIndex >= 0) Folders.Items[folderIndex].Path = frame->Path;
        if (Observer) {
            if (isRoot) Observer->Root(fullPath, error);
            else Observer->Enter(error);
        }
        if (error != 0) {
            FErrors.push_back({fullPath, error});
            if (!ListsAfterError(frame->Search)) {
                if (Observer) Observer->Leave();
                return;
            }
        }
        frames.push_back(std::move(frame));
    };

    enter(rootPath, -1, nullptr);
    while (!frames.empty()) {
        TFrame& f = *frames.back();
        int64_t entrySize;
        if (f.Child >= 0) {
            f.Child = -1;
            entrySize = result;
            if (stop) {
                result = f.Total;
                frames.pop_back();
                continue;
            }
        } else {
            if (!f.Search.Next(entry)) {
                result = f.Total;
                if (f.FolderIndex >= 0)
                    FinishFolder(f, frames.size() > 1 ? frames[frames.size() - 2].get() : nullptr);
                frames.pop_back();
                if (Observer) Observer->Leave();
                // The way back up a deep chain meets no entries: it is
                // polled by the folders it leaves (a stop is heard there).
                if (++sinceLook == kEntriesPerLook) {
                    sinceLook = 0;
                    Poll(stop);
                }
                continue;
            }
            if (++sinceLook == kEntriesPerLook) {
                sinceLook = 0;
                if (Poll(stop)) {
                    result = f.Total;
                    frames.pop_back();
                    continue;
                }
            }
            if (Observer) Observer->Entry(entry);
            if (entry.IsReparse) continue;
            if (entry.IsDir) {
                Folders.Add();
                f.Child = Folders.LastIndex();
                fullPath.resize(f.PathLength);
                if (f.Delim) fullPath.push_back(f.Delim);
                fullPath.append(entry.Name);
                enter(TPathText::Child(f.Path, f.Delim, entry.Name), f.Child, entry.Name.data());
                continue;
            }
            // Later names of a file with several names are passed over like
            // links: the first name met stands for the file.
            if (entry.Links > 1 && !CountLinks && !FLinked.insert({entry.Dev, entry.Ino}).second)
                continue;
            entrySize = DiskUsage ? entry.DiskSize : entry.Size;
            const TPathText filePath = TPathText::Child(f.Path, f.Delim, entry.Name);
            const std::string_view ext = ExtractFileExt(entry.Name);
            const TExtensionRec& e = Extensions.AddFileOfExtension(ext, filePath, entrySize);
            if (f.FolderIndex >= 0) {
                bool made;
                Folders.Items[f.FolderIndex].Extensions->IndexOfId(e.Id, ext, e.Ext, made);
                if (made) f.Starts.push_back(e.Files->LastIndex());
            }
        }
        f.Total = AddSizes(f.Total, entrySize);
        if (f.FolderIndex >= 0)
            Folders.Items[f.FolderIndex].Size =
                AddSizes(Folders.Items[f.FolderIndex].Size, entrySize);
    }
    return result;
}
