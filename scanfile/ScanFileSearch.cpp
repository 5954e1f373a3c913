#include "scanfile/ScanFileSearch.h"

#include <cerrno>

int TScanFileSearch::OpenFolder(uint32_t folder) {
    FOpen = false;
    if (folder >= FTree.Folders.size()) return ENOENT;
    const TScanFileFolder& f = FTree.Folders[folder];
    FNext = f.First;
    FEnd = f.First + f.Count;
    FOpen = true;
    return f.ReadError ? EIO : 0;
}

int TScanFileSearch::Open() { return OpenFolder(0); }

int TScanFileSearch::OpenChild(const TScanFileDirEntry& entry) {
    // The root is no one's child: 0 marks an entry without a folder.
    if (entry.Folder == 0) {
        FOpen = false;
        return ENOTDIR;
    }
    return OpenFolder(entry.Folder);
}

TScanFileDirEntry ScanFileDirEntry(const TScanFileEntry& e, std::string_view name) {
    TScanFileDirEntry entry;
    entry.Name = name;
    // A mount point that the writer did not enter is still a folder, as a
    // live search reports it.
    entry.IsDir = e.IsDir() || e.Excluded == sxOtherFs || e.Excluded == sxKernFs;
    entry.IsReparse = e.Has(sfNotReg) || e.Excluded != sxNone;
    entry.IsLinkRepeat = e.Has(sfLinkRepeat);
    entry.Size = entry.IsDir || entry.IsReparse ? 0 : e.Size;
    entry.DiskSize = entry.IsDir || entry.IsReparse ? 0 : e.Has(sfNoDiskSize) ? e.Size : e.DiskSize;
    entry.Dev = e.Dev;
    entry.Ino = e.Has(sfHasIno) ? e.Ino : 0;
    entry.NLink = e.NLink > 0 ? e.NLink : e.Has(sfHardLinks) ? 2 : 1;
    if (e.IsDir()) entry.Folder = e.Folder;
    return entry;
}

bool TScanFileSearch::Next(TScanFileDirEntry& entry) {
    if (!FOpen || FNext >= FEnd) return false;
    const TScanFileEntry& e = FTree.Entries[FNext++];
    entry = ScanFileDirEntry(e, FTree.Name(e));
    return true;
}
