#include "scan/FolderAndExtInfo.h"

#include "platform/DirectorySearch.h"
#include "platform/PathSeparator.h"
#include "util/ResultTexts.h"

namespace {

struct BusyGuard {
    bool& Flag;
    explicit BusyGuard(bool& f) : Flag(f) { Flag = true; }
    ~BusyGuard() { Flag = false; }
};

// The last name of a path: a tail of the text, so still zero-terminated.
const char* NameOf(const TText& path) {
    return FileNamePart(path.View()).data();
}

} // namespace

void TFolderAndExtInfo::Reset() {
    Folders.Clear();
    Extensions.Clear();
    FTotalSize = 0;
    FErrors.clear();
}

bool TFolderAndExtInfo::Scan(std::string_view path) {
    if (FBusy) return false;
    BusyGuard busy(FBusy);
    RaiseOpenFileLimit();
    FRootPath = path;
    if (FRootPath.empty() || FRootPath.back() != PathDelim) FRootPath.push_back(PathDelim);
    Reset();
    bool stop = false;
    FTotalSize = ScanFolder(TText(StripTrailingDelim(path)), nullptr, -1, stop);
    const bool result = !stop;
    if (stop) Reset();
    Folders.Sort();
    return result;
}

int64_t TFolderAndExtInfo::ScanFolder(const TText& path, const TDirectorySearch* parent,
                                      int32_t folderIndex, bool& stop) {
    int64_t total = 0;
    if (OnProgress) OnProgress(*this, path.View(), stop);
    if (stop) return 0;

    TDirectorySearch search;
    const int error = parent ? search.OpenChild(*parent, NameOf(path)) : search.Open(path.CStr());
    if (folderIndex >= 0) Folders.Items[folderIndex].Path = path;
    if (error != 0) {
        FErrors.push_back({path.Str(), error});
        return 0;
    }

    const char delim = JoinDelim(path.View());
    TDirEntry entry;
    uint32_t sincePoll = 0;
    while (search.Next(entry)) {
        if (OnPoll && ++sincePoll == 1024) {
            sincePoll = 0;
            OnPoll(*this, stop);
            if (stop) return total;
        }
        if (entry.IsReparse) continue;
        int64_t entrySize;
        if (entry.IsDir) {
            Folders.Add();
            const int32_t child = Folders.LastIndex();
            entrySize =
                ScanFolder(TText::Join(path.View(), delim, entry.Name), &search, child, stop);
            if (stop) return total;
            // By index: the child's walk may have moved the records.
            if (folderIndex >= 0)
                MergeExtensions(*Folders.Items[folderIndex].Extensions,
                                *Folders.Items[child].Extensions);
        } else {
            entrySize = entry.Size;
            const TText fullPath = TText::Join(path.View(), delim, entry.Name);
            const std::string_view ext = ExtractFileExt(fullPath.View());
            const int32_t e = Extensions.AddToExtension(ext, TText(), fullPath, entrySize, 1);
            if (folderIndex >= 0)
                Folders.Items[folderIndex].Extensions->AddToExtension(ext, Extensions.Items[e].Ext,
                                                                      fullPath, entrySize, 1);
        }
        total += entrySize;
        if (folderIndex >= 0) Folders.Items[folderIndex].Size += entrySize;
    }
    return total;
}
