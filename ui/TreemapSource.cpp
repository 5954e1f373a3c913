#include "ui/TreemapSource.h"

#include "platform/PathSeparator.h"

void TTreemapSource::Begin(TFolderAndExtInfo& info, int32_t folderIndex) {
    Reset();
    TExtensionBuffer* extensions = nullptr;
    if (folderIndex < 0) {
        extensions = &info.Extensions;
        FFolderPath = StripTrailingDelim(info.RootPath());
        FFolderSize = info.TotalSize();
    } else if (folderIndex < info.Folders.Count()) {
        const TFolderRec& rec = info.Folders.Items[folderIndex];
        extensions = rec.Extensions;
        FFolderPath = RecordText(rec.Path);
        FFolderSize = rec.Size;
    } else {
        return;
    }
    extensions->SortBySize();
    FExtensions = extensions;
    FExtTexts.reserve(static_cast<size_t>(extensions->Count()));
    size_t files = 0;
    for (int32_t j = 0; j < extensions->Count(); ++j) {
        FExtTexts.push_back(RecordText(extensions->Items[j].Ext));
        files += static_cast<size_t>(extensions->Items[j].Files->Count());
    }
    // Once: growing by each extension's files would copy the list each time.
    FFiles.reserve(files);
}

bool TTreemapSource::Step(std::chrono::steady_clock::duration budget) {
    if (FExtensions == nullptr) return true;
    const auto until = std::chrono::steady_clock::now() + budget;
    const int32_t count = FExtensions->Count();
    while (FNext < count) {
        const TFileBuffer& files = *FExtensions->Items[FNext].Files;
        for (int32_t k = 0; k < files.Count(); ++k)
            FFiles.push_back({RecordText(files.Items[k].Path), files.Items[k].Size, FNext});
        ++FNext;
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return FNext >= count;
}

void TTreemapSource::Reset() {
    FExtensions = nullptr;
    FNext = 0;
    FFolderPath = {};
    FFolderSize = 0;
    FExtTexts.clear();
    FFiles.clear();
}
