/*
 * Walks a tree in memory as a cursor over one folder's run of the shared entry array, so a search
 * holds two indices and no copy of the listing.
 */
#include "scanfile/ScanFileSearch.h"

#include <cerrno>

int TScanFileSearch::OpenFolder(uint32_t folder) {
    FOpen = false;
    if (folder >= FTree.Folders.size()) return ENOENT;
    const TScanFileFolder& f = FTree.Folders[folder];
    FNext = f.First;
    // With First 10 and Count 3 the search gives entries 10, 11 and 12; an empty folder starts at
    // its end.
    FEnd = f.First + f.Count;
    FOpen = true;
    return f.ReadError ? EIO : 0;
}

int TScanFileSearch::Open() {
    return OpenFolder(0);
}

int TScanFileSearch::OpenChild(const TScanFileDirEntry& entry) {
    // The root is no one's child: 0 marks an entry without a folder.
    if (entry.Folder == 0) {
        FOpen = false;
        return ENOTDIR;
    }
    return OpenFolder(entry.Folder);
}

bool TScanFileSearch::Next(TScanFileDirEntry& entry) {
    if (!FOpen || FNext >= FEnd) return false;
    const TScanFileEntry& e = FTree.Entries[FNext++];
    entry = ScanFileDirEntry(e, FTree.Name(e));
    return true;
}
