#include "scanfile/ScanFileRecorder.h"

#include "platform/DirectorySearch.h"

#include <string>
#include <sys/stat.h>

void TScanFileRecorder::Root(std::string_view path, int error) {
    TScanFileItem root;
    // The root's device tells readers which entries lie on other filesystems.
    struct stat st;
    if (::stat(std::string(path).c_str(), &st) == 0) {
        root.Dev = st.st_dev;
        root.Ino = st.st_ino;
    }
    root.Flags = sfDir;
    if (error != 0) root.Flags |= sfReadError;
    FWriter.Begin(FRootName, root, FTimestamp);
}

void TScanFileRecorder::Entry(const TDirEntry& entry) {
    TScanFileItem item;
    item.Name = entry.Name;
    item.Dev = entry.Dev;
    item.Ino = entry.Ino;
    if (entry.IsDir && entry.IsReparse) {
        item.Excluded = sxOtherFs;
    } else if (entry.IsDir) {
        item.Flags = sfDir;
    } else if (entry.IsReparse) {
        item.Flags = sfNotReg;
    } else {
        item.Size = entry.Size;
        item.NLink = entry.Links;
    }
    FWriter.Entry(item);
}
