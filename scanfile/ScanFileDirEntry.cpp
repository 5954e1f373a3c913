#include "scanfile/ScanFileDirEntry.h"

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
