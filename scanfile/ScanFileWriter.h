// Writes a scan in ncdu's JSON export format (version 1.2) while a walk runs,
// onto a TScanFileOutput that the caller owns. The writer keeps, for each
// folder open on the current path, only those entries of its listing that
// cannot be written yet because a sub-folder's array stands before them.
//
// Order of calls, as a walk makes them:
//   Begin(root path, root)           once: the header and the root folder
//   Entry(item) ...                  the entries of the innermost open folder,
//                                    in listing order, sub-folders included
//   Enter(readError) ... Leave()     each sub-folder of that folder, in its
//                                    listing order, with its own calls inside
//   Leave()                          closes the root
//   Finish()                         ends and flushes the file
// Entries may come all before the first Enter of their folder (a walk that
// lists a folder, then descends) or between the Enters (a walk that descends
// as it meets each sub-folder): both give the same file.
#pragma once

#include "scanfile/ScanFileEntry.h"
#include "scanfile/ScanFileOutput.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TScanFileWriter {
public:
    explicit TScanFileWriter(TScanFileOutput& output) : FOutput(output) {}
    TScanFileWriter(const TScanFileWriter&) = delete;
    TScanFileWriter& operator=(const TScanFileWriter&) = delete;

    // The metadata names this program and its version, and the time given
    // (seconds since 1970; -1 for now). The root is written with its full path.
    void Begin(std::string_view rootPath, const TScanFileItem& root, int64_t timestamp = -1);
    void Entry(const TScanFileItem& item);
    // Opens the next folder entry of the innermost folder, which must have
    // one; readError says that it could not be listed, or only in part.
    void Enter(bool readError = false);
    // Closes the innermost folder. A folder entry that was never entered is
    // written as a folder that could not be read.
    void Leave();
    // False, with the output's error, when a write failed or the calls did
    // not close every folder; the output is then aborted.
    bool Finish();

    bool Failed() const { return !FError.empty() || FOutput.Failed(); }
    std::string Error() const { return FError.empty() ? FOutput.Error() : FError; }
    // Folders open now; 0 before Begin and after the root's Leave.
    size_t Depth() const { return FDepth; }

private:
    struct TPending {
        TScanFileItem Item; // its Name is kept in the level's Names
        size_t NameOffset = 0;
        size_t NameLength = 0;
    };
    struct TLevel {
        uint64_t Dev = 0;
        std::vector<TPending> Items;
        std::string Names;
        size_t Next = 0; // the first item not written yet
    };

    void Misuse(const char* what);
    void WriteItem(const TScanFileItem& item, uint64_t parentDev, bool folder, bool readError);
    void Flush(TLevel& level);
    TScanFileItem Pending(const TLevel& level, size_t index) const;

    TScanFileOutput& FOutput;
    std::vector<TLevel> FLevels; // kept when a level closes, to reuse its buffers
    size_t FDepth = 0;
    bool FBegun = false;
    std::string FLine;
    std::string FError;
};

struct TScanFileTree;

// Writes a whole tree read from a file, as a walk over it would: for tests
// and the fuzz target, which check that a file reads back as it was.
bool WriteScanFileTree(const TScanFileTree& tree, TScanFileOutput& output, std::string& error);
