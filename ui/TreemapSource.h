// Reads the files of one folder out of the scan's records for the treemap, in
// slices, on the thread that owns the records: no new walk. The gathered
// views point into the engine's texts; they and every tree made from them are
// only valid until the engine's records go (the next scan).
#pragma once

#include "scan/FolderAndExtInfo.h"
#include "ui/TreemapLayout.h"

#include <chrono>
#include <string_view>
#include <vector>

// The one place that reads a record's text (a path or an extension): the view
// must live as long as the record does.
inline std::string_view RecordText(const TText& path) {
    return path.View();
}

class TTreemapSource {
public:
    // folderIndex is a record of info.Folders, or -1 for the scan's root.
    void Begin(const TFolderAndExtInfo& info, int32_t folderIndex);
    // Gathers whole extensions until budget is spent; true when all are done.
    // Between two calls a file buffer may be sorted, and the extension buffer
    // put in size order (the gathering then starts again); nothing else.
    bool Step(std::chrono::steady_clock::duration budget);
    void Reset();

    bool Active() const { return FExtensions != nullptr; }
    std::string_view FolderPath() const { return FFolderPath; }
    int64_t FolderSize() const { return FFolderSize; }
    // The extension of each TTreemapFile::Ext, as its record spells it.
    const std::vector<std::string_view>& ExtensionTexts() const { return FExtTexts; }
    std::vector<TTreemapFile>& Files() { return FFiles; }

private:
    void Restart();

    const TExtensionBuffer* FExtensions = nullptr;
    int32_t FNext = 0;
    bool FSortedBySize = false;
    std::string_view FFolderPath;
    int64_t FFolderSize = 0;
    std::vector<std::string_view> FExtTexts;
    std::vector<TTreemapFile> FFiles;
};
