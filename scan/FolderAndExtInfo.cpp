#include "scan/FolderAndExtInfo.h"

#include "platform/DirectorySearch.h"
#include "platform/PathSeparator.h"
#include "util/ResultTexts.h"
#include "util/SizeMath.h"

namespace {

struct BusyGuard {
    bool& Flag;
    explicit BusyGuard(bool& f) : Flag(f) { Flag = true; }
    ~BusyGuard() { Flag = false; }
};

// The last name of a path, zero-terminated.
const char* NameOf(const TPathText& path) {
    return path.NameCStr();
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
    FTotalSize = ScanFolder(TPathText(StripTrailingDelim(path)), nullptr, -1, stop);
    const bool result = !stop;
    if (stop) Reset();
    Extensions.Finish();
    Folders.Sort();
    return result;
}

int64_t TFolderAndExtInfo::ScanFolder(const TPathText& path, const TDirectorySearch* parent,
                                      int32_t folderIndex, bool& stop) {
    int64_t total = 0;
    TDirectorySearch search;
    char delim;
    {
        // The full path only lives while the folder is opened, not through the
        // walk below it.
        const std::string fullPath = path.Str();
        if (OnProgress) OnProgress(*this, fullPath, stop);
        if (stop) return 0;

        const int error =
            parent ? search.OpenChild(*parent, NameOf(path)) : search.Open(fullPath.c_str());
        if (folderIndex >= 0) Folders.Items[folderIndex].Path = path;
        if (error != 0) {
            FErrors.push_back({fullPath, error});
            return 0;
        }
        delim = JoinDelim(fullPath);
    }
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
                ScanFolder(TPathText::Child(path, delim, entry.Name), &search, child, stop);
            if (stop) return total;
            // By index: the child's walk may have moved the records.
            Folders.Items[child].Extensions->Finish();
            if (folderIndex >= 0)
                MergeExtensions(*Folders.Items[folderIndex].Extensions,
                                *Folders.Items[child].Extensions);
        } else {
            entrySize = entry.Size;
            const TPathText filePath = TPathText::Child(path, delim, entry.Name);
            const std::string_view ext = ExtractFileExt(filePath.Name());
            const TExtensionRec& e = Extensions.AddFileOfExtension(ext, filePath, entrySize);
            if (folderIndex >= 0)
                Folders.Items[folderIndex].Extensions->AddToExtensionId(e.Id, ext, e.Ext,
                                                                        filePath, entrySize);
        }
        total = AddSizes(total, entrySize);
        if (folderIndex >= 0)
            Folders.Items[folderIndex].Size = AddSizes(Folders.Items[folderIndex].Size, entrySize);
    }
    return total;
}
