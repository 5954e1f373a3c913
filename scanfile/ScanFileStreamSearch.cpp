/*
 * Ties each folder's search to a depth of the shared stream: opening reads nothing, it only checks
 * the stream's state and notes the level, which Next then passes to NextAt.
 */
#include "scanfile/ScanFileStreamSearch.h"

#include "scanfile/ScanFileParser.h"

#include <cerrno>

int TScanFileStreamSearch::Open() {
    FOpen = false;
    if (FStream.Failed() || !FStream.FParser || FStream.FParser->Depth() != 1) return ENOENT;
    FLevel = 1;
    FOpen = true;
    return FStream.FRootReadError ? EIO : 0;
}

int TScanFileStreamSearch::OpenChild(const TScanFileDirEntry& entry) {
    FOpen = false;
    // Only the folder just given is at hand: its entries are the next in the file.
    if (entry.Folder == 0 || entry.Folder != FStream.FFolders || !FStream.FFolderAtHand ||
        FStream.Failed() || !FStream.FParser)
        return ENOTDIR;
    // The parser already stands inside the folder just given, so its depth is the child's level: 2
    // for a sub-folder of the root.
    FLevel = FStream.FParser->Depth();
    FOpen = true;
    return FStream.FLastReadError ? EIO : 0;
}

bool TScanFileStreamSearch::Next(TScanFileDirEntry& entry) {
    if (!FOpen) return false;
    if (!FStream.NextAt(FLevel, entry)) {
        FOpen = false;
        return false;
    }
    return true;
}
