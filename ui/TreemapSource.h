// Reads the files of one folder out of the scan's records for the treemap, in
// slices, on the thread that owns the records: no new walk. A record's path
// shares its folder's characters, so the gathered paths are copied into the
// source's own texts (TTreemapTexts), which whoever keeps the views must keep
// too; extension views point into the engine's texts until the next scan.
#pragma once

#include "scan/FolderAndExtInfo.h"
#include "ui/TreemapLayout.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Full paths, each one run of characters, in chunks that never move.
class TTreemapTexts {
public:
    std::string_view Add(const TPathText& path);

private:
    std::vector<std::unique_ptr<char[]>> FChunks;
    char* FNext = nullptr;
    size_t FFree = 0;
};

class TTreemapSource {
public:
    // folderIndex is a record of info.Folders, or -1 for the scan's root.
    void Begin(const TFolderAndExtInfo& info, int32_t folderIndex);
    // Gathers files until budget is spent, a whole extension when it has
    // few; true when all are done. Between two calls a file buffer may be
    // sorted (its files are read again) and the extension buffer put in size
    // order (the gathering then starts again); nothing else.
    bool Step(std::chrono::steady_clock::duration budget);
    void Reset();

    bool Active() const { return FExtensions != nullptr; }
    std::string_view FolderPath() const { return FFolderPath; }
    int64_t FolderSize() const { return FFolderSize; }
    // The extension of each TTreemapFile::Ext, as its record spells it.
    const std::vector<std::string_view>& ExtensionTexts() const { return FExtTexts; }
    std::vector<TTreemapFile>& Files() { return FFiles; }
    // Owns the characters of every TTreemapFile::Path gathered since Begin.
    std::shared_ptr<const TTreemapTexts> Texts() const { return FTexts; }

private:
    void Restart();

    // How many files are read between two looks at the clock.
    static constexpr int32_t kFilesPerLook = 256;

    const TExtensionBuffer* FExtensions = nullptr;
    int32_t FNext = 0;
    // The next file of extension FNext, and the bytes of the records read
    // before it, which tell whether the buffer was sorted since.
    int32_t FNextFile = 0;
    std::vector<unsigned char> FReadRecords;
    bool FSortedBySize = false;
    std::string FFolderPath;
    std::shared_ptr<TTreemapTexts> FTexts;
    int64_t FFolderSize = 0;
    std::vector<std::string_view> FExtTexts;
    std::vector<TTreemapFile> FFiles;
};
