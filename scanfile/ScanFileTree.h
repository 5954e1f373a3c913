// A scan read whole from a file, held compactly: every folder's entries lie
// side by side in file order, folders are numbered in pre-order (the root is
// folder 0), and names live in one shared arena. The tree owns everything it
// holds; the reader (ScanFileReader.h) fills it and hands it over whole.
// Only tests, benchmarks and the fuzz target hold a scan file whole; the
// program reads one as it walks (ScanFileStream.h).
#pragma once

#include "scanfile/ScanFileEntry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TScanFileFolder {
    uint32_t First = 0; // its first entry in TScanFileTree::Entries
    uint32_t Count = 0;
    uint64_t Dev = 0;
    bool ReadError = false;
};

struct TScanFileTree {
    // The root folder's name as written: the full path that was scanned.
    std::string RootName;
    int Minor = 0; // the format's minor version
    std::string ProgName, ProgVer; // which program wrote the file, when it says
    int64_t Timestamp = -1;        // when it was written (seconds since 1970), -1 if not given
    // Some file counted has no "dsize" (sfNoDiskSize): a disk-use scan of
    // the tree counts those files' apparent sizes.
    bool MissingDiskSizes = false;

    std::vector<TScanFileFolder> Folders;
    std::vector<TScanFileEntry> Entries;
    std::string Names;

    std::string_view Name(const TScanFileEntry& entry) const {
        return std::string_view(Names).substr(entry.NameOffset, entry.NameLength);
    }
    std::span<const TScanFileEntry> EntriesOf(const TScanFileFolder& folder) const {
        return std::span<const TScanFileEntry>(Entries).subspan(folder.First, folder.Count);
    }
    TScanFileItem Item(const TScanFileEntry& e) const {
        return {Name(e), e.Flags, e.Excluded, e.Size, e.DiskSize, e.Dev, e.Ino, e.NLink};
    }
    void Clear() { *this = TScanFileTree(); }
};
