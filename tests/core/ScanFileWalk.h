// Test helpers for scan files: a small walk of a real folder that feeds a
// TScanFileWriter in either order a walk may take, and the totals of a tree
// read from a file under the scan's rules (files only; links, other
// filesystems and left-out entries not counted; a file with several names
// counted at its first name unless every name counts).
#pragma once

#include "scanfile/ScanFileTree.h"
#include "scanfile/ScanFileWriter.h"

#include <cstdint>
#include <map>
#include <string>

enum class TWalkOrder {
    ListThenDescend, // a folder's whole listing, then its sub-folders
    DescendAtOnce,   // each sub-folder as the listing meets it
};

// Writes the scan of root onto writer, without Finish; timestamp as Begin takes it.
void WalkIntoWriter(const std::string& root, TScanFileWriter& writer, TWalkOrder order,
                    int64_t timestamp);
// Writes the scan of root to file; false with the writer's error.
bool WriteScanOf(const std::string& root, const std::string& file, std::string& error,
                 TWalkOrder order = TWalkOrder::ListThenDescend, int64_t timestamp = -1);

struct TTreeTotals {
    int64_t Total = 0;
    int64_t Files = 0;
    // Every folder below the root by its path relative to it ("a/b").
    std::map<std::string, int64_t> Folders;
};
TTreeTotals TotalsOf(const TScanFileTree& tree, bool countLinks = false);
