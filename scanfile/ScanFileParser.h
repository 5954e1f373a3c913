// The parser of ncdu's JSON export format (major version 1, minors 0 to 2, as
// ncdu 1.9 and later and gdu write it) as a stream of events: the header and
// the root's info first, then each entry of the open folder in the file's
// order, a folder's own entries right after it, and the close of each folder.
// It holds one block of input and the folders open at the current place,
// never the document, and nests by an explicit stack, so a tree 100,000
// folders deep costs no C++ stack. Both the stream (ScanFileStream.h) and the
// whole-tree reader (ScanFileReader.h) are built on it, so that every file
// gives the same faults at the same places to both.
#pragma once

#include "scanfile/ScanFileEntry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Bounds that no real scan comes near; beyond them the file is refused
// rather than exhausting memory.
constexpr size_t kScanFileMaxName = 64 * 1024;    // bytes in one name
constexpr size_t kScanFileMaxDepth = 1024 * 1024; // folders nested in one another
constexpr size_t kScanFileMaxSkipDepth = 1024;    // nesting inside a value the parser skips

struct TScanFileError {
    std::string File;
    // Where the fault was found, in the decompressed data: the byte offset
    // from 0, and line and column from 1 (0 when the file could not be read at all).
    uint64_t Offset = 0;
    uint64_t Line = 0;
    uint64_t Column = 0;
    std::string Message;

    // "FILE:LINE:COLUMN: MESSAGE", or "FILE: MESSAGE" without a place.
    std::string Text() const;
};

// Gives the next block of input, empty at the end; sets failure text on a
// read or decompression error.
using TScanFileBlockSource = std::function<std::string_view(std::string& failure)>;

// What the file says before the tree and of the root.
struct TScanFileHead {
    std::string RootName;
    int Minor = 0;
    std::string ProgName, ProgVer;
    int64_t Timestamp = -1;
};

// One entry as read: its name, and what it holds with Dev already inherited
// from its folder where it gave none, sfDir set for a folder.
struct TScanFileInfo {
    std::string Name;
    bool HasName = false;
    TScanFileEntry Entry;
    bool HasDev = false;
    bool HasDiskSize = false;
};

enum TScanFileEvent {
    seEntry,  // an entry that is not a folder: Info()
    seFolder, // a folder entry, Info(); its entries follow, then its seClose
    seClose,  // the open folder ended; the root's close is the end of the data
};

class TScanFileParser {
public:
    explicit TScanFileParser(TScanFileBlockSource source);
    ~TScanFileParser();
    TScanFileParser(const TScanFileParser&) = delete;
    TScanFileParser& operator=(const TScanFileParser&) = delete;

    // Reads through the root's info object, which Info() then holds.
    bool Begin(TScanFileHead& head);
    // False on a fault (Failed()) and after the root's close. The root's
    // close is given only once the rest of the data is known to be empty.
    bool Step(TScanFileEvent& event);
    const TScanFileInfo& Info() const;
    // Folders open at the current place, the root included; 0 at the end.
    size_t Depth() const;
    // Whether an entry read so far has sfNoDiskSize.
    bool MissingDiskSizes() const;
    // Records a fault at the current place; the first one stays. Gives false.
    bool Fail(const std::string& message);
    bool Failed() const;
    // The first fault, named by the file's name.
    void ErrorTo(std::string_view name, TScanFileError& error) const;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};
