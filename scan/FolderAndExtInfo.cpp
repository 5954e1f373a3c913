#include "scan/FolderAndExtInfo.h"

#include "platform/DirectorySearch.h"
#include "platform/FolderReadAhead.h"
#include "platform/Paths.h"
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

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One folder being walked: what one level of a recursive walk would keep on
// the call stack. Its full path is the first PathLength bytes of the walk's
// running path; the records share Path's characters instead.
struct TFrame {
    TPathText Path;
    int32_t FolderIndex;
    size_t PathLength;
    int64_t Total = 0;
    char Delim;
    int32_t Child = -1; // the sub-folder being walked, by its record's index
    TDirectorySearch Search;

    TFrame(TPathText path, int32_t folderIndex, std::string_view fullPath)
        : Path(std::move(path)), FolderIndex(folderIndex), PathLength(fullPath.size()),
          Delim(JoinDelim(fullPath)) {}
};

} // namespace

void TFolderAndExtInfo::Reset() {
    Folders.Clear();
    Extensions.Clear();
    FTotalSize = 0;
    FErrors.clear();
    FLinked = {};
    // The spare slots' nested buffers hold pool blocks too: without the
    // shrinks little of a large scan's memory would go back.
    Folders.ShrinkToCount();
    Extensions.ShrinkToCount();
    TrimBlockPools();
}

bool TFolderAndExtInfo::Poll(bool& stop) {
    if (!OnPoll) return false;
    const int64_t now = Now();
    if (now - FLastPoll < kPollNanoseconds) return false;
    FLastPoll = now;
    OnPoll(*this, stop);
    return stop;
}

bool TFolderAndExtInfo::Scan(std::string_view path) {
    if (FBusy) return false;
    BusyGuard busy(FBusy);
    FRootPath = path;
    if (FRootPath.empty() || FRootPath.back() != PathDelim) FRootPath.push_back(PathDelim);
    Reset();
    bool stop = false;
    FLastPoll = Now();
    {
        TFolderReadAhead readAhead(Threads > 0 ? Threads : TFolderReadAhead::DefaultThreads(),
                                   [this, &stop] { return Poll(stop); });
        FTotalSize = ScanFolder(TPathText(StripTrailingDelim(path)), readAhead, stop);
    }
    FLinked = {};
    const bool result = !stop;
    if (stop) Reset();
    Extensions.Finish();
    Folders.Sort();
    return result;
}

// Depth first in pre-order, as a recursion would go, but with the levels on
// the heap: a tree may be deeper than any call stack. `result` carries the
// total of the folder just finished up to the level that descended into it.
int64_t TFolderAndExtInfo::ScanFolder(const TPathText& rootPath, TFolderReadAhead& readAhead,
                                      bool& stop) {
    std::vector<std::unique_ptr<TFrame>> frames;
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
        const int error = frames.empty() ? frame->Search.Open(fullPath.c_str(), readAhead)
                                         : frame->Search.OpenChild(frames.back()->Search, name);
        if (stop) return;
        if (folderIndex >= 0) Folders.Items[folderIndex].Path = frame->Path;
        if (error != 0) {
            FErrors.push_back({fullPath, error});
            return;
        }
        frames.push_back(std::move(frame));
    };

    enter(rootPath, -1, nullptr);
    while (!frames.empty()) {
        TFrame& f = *frames.back();
        int64_t entrySize;
        if (f.Child >= 0) {
            const int32_t child = f.Child;
            f.Child = -1;
            entrySize = result;
            if (stop) {
                result = f.Total;
                frames.pop_back();
                continue;
            }
            // By index: the child's walk may have moved the records.
            Folders.Items[child].Extensions->Finish();
            if (f.FolderIndex >= 0)
                MergeExtensions(*Folders.Items[f.FolderIndex].Extensions,
                                *Folders.Items[child].Extensions);
        } else {
            if (!f.Search.Next(entry)) {
                result = f.Total;
                frames.pop_back();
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
            entrySize = entry.Size;
            const TPathText filePath = TPathText::Child(f.Path, f.Delim, entry.Name);
            const std::string_view ext = ExtractFileExt(entry.Name);
            const TExtensionRec& e = Extensions.AddFileOfExtension(ext, filePath, entrySize);
            if (f.FolderIndex >= 0)
                Folders.Items[f.FolderIndex].Extensions->AddToExtensionId(e.Id, ext, e.Ext,
                                                                          filePath, entrySize);
        }
        f.Total = AddSizes(f.Total, entrySize);
        if (f.FolderIndex >= 0)
            Folders.Items[f.FolderIndex].Size =
                AddSizes(Folders.Items[f.FolderIndex].Size, entrySize);
    }
    return result;
}
