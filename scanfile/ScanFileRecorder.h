// Writes a scan file while the engine walks: the walk's own listings feed
// the writer (as TFolderAndExtInfo::Observer), so the file costs no second
// copy of the tree. What a live search says of an entry becomes the file's
// marks, in the form that reading the file back gives the same scan: a link
// is "notreg", a mount point an "otherfs" folder, a file with several names
// carries its inode.
#pragma once

#include "scan/ScanObserver.h"
#include "scanfile/ScanFileWriter.h"

#include <string>

class TScanFileRecorder final : public TScanObserver {
public:
    // rootName: what the file names as the scanned path (ncdu writes it in
    // full); timestamp as TScanFileWriter::Begin takes it.
    TScanFileRecorder(TScanFileOutput& output, std::string rootName, int64_t timestamp = -1)
        : FWriter(output), FRootName(std::move(rootName)), FTimestamp(timestamp) {}

    void Root(std::string_view path, int error) override;
    void Entry(const TDirEntry& entry) override;
    void Enter(int error) override { FWriter.Enter(error != 0); }
    void Leave() override { FWriter.Leave(); }

    // Ends the file after a walk that ran to its end; false with Error().
    bool Finish() { return FWriter.Finish(); }
    bool Failed() const { return FWriter.Failed(); }
    std::string Error() const { return FWriter.Error(); }

private:
    TScanFileWriter FWriter;
    std::string FRootName;
    int64_t FTimestamp;
};
