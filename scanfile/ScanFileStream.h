// The folder search over a scan file read as the walk goes, never held whole:
// the file's order is the walk's own (a folder's entries follow it at once),
// so only the folders open at the current place are in memory. A walk opens
// the root, lists a folder's entries and may open a folder entry just after
// the search gave it; a sub-folder it does not open is read past. A fault
// found in the file ends every search, with the error and its place.
#pragma once

#include "scanfile/ScanFileDirEntry.h"
#include "scanfile/ScanFileParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TScanFileInput;

class TScanFileStream {
public:
    TScanFileStream();
    ~TScanFileStream();
    TScanFileStream(const TScanFileStream&) = delete;
    TScanFileStream& operator=(const TScanFileStream&) = delete;

    // Opens the file at path ("-": standard input; gzip and zstd data, known
    // by its first bytes, are decompressed) and reads what comes before the
    // root's entries. False
    // with the error when the file cannot be read or that part is damaged.
    bool Open(const std::string& path);
    // The same over bytes in memory, handed over in blocks of at most
    // blockSize; they must outlive the stream.
    bool OpenBytes(std::string_view bytes, std::string_view name, size_t blockSize = SIZE_MAX);

    const std::string& RootName() const { return FRootName; }
    int64_t Timestamp() const { return FTimestamp; }
    const std::string& ProgName() const { return FProgName; }
    bool RootReadError() const { return FRootReadError; }
    // Whether a file read so far has no "dsize" (sfNoDiskSize).
    bool MissingDiskSizes() const;
    // True once a fault was found, at opening or during a walk.
    bool Failed() const;
    // The first fault, with the file's name and the place.
    TScanFileError Error() const;

private:
    friend class TScanFileStreamSearch;
    bool Start();
    // After the parser's fault: whether damaged compressed data explains it.
    void NoteFault();
    // Reads up to the next entry of the folder open at depth level. False at
    // that folder's end or on a fault.
    bool NextAt(size_t level, TScanFileDirEntry& entry);

    std::unique_ptr<TScanFileInput> FInput;
    std::unique_ptr<TScanFileParser> FParser;
    std::string FName;
    std::string FOpenError; // when the input could not be opened
    std::string FDamage;    // the compressed data is damaged: what the input says
    std::string FRootName, FProgName;
    int64_t FTimestamp = -1;
    bool FRootReadError = false;
    // Numbers the folder entries given, so that a search opens only the last.
    uint32_t FFolders = 0;
    bool FLastReadError = false;
    bool FFolderAtHand = false; // nothing was read since the last folder entry
};
