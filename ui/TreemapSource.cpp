#include "ui/TreemapSource.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cstring>

namespace {

// The records as the buffer holds them, to tell whether a sort moved them.
const unsigned char* RecordBytes(const TFileBuffer& files, int32_t from) {
    return reinterpret_cast<const unsigned char*>(&files.Items[from]);
}

} // namespace

std::string_view TTreemapTexts::Add(const TPathText& path) {
    const size_t length = path.Length();
    if (length > FFree) {
        // Chunks of 1 MiB keep the count of allocations small; a longer path
        // gets one of its own.
        const size_t size = std::max<size_t>(length, size_t{1} << 20);
        FChunks.push_back(std::make_unique<char[]>(size));
        FNext = FChunks.back().get();
        FFree = size;
    }
    thread_local std::string scratch;
    scratch.clear();
    path.AppendTo(scratch);
    std::memcpy(FNext, scratch.data(), length);
    const std::string_view text(FNext, length);
    FNext += length;
    FFree -= length;
    return text;
}

void TTreemapSource::Begin(const TFolderAndExtInfo& info, int32_t folderIndex) {
    Reset();
    if (folderIndex < 0) {
        FExtensions = &info.Extensions;
        FFolderPath = StripTrailingDelim(info.RootPath());
        FFolderSize = info.TotalSize();
    } else if (folderIndex < info.Folders.Count()) {
        const TFolderRec& rec = info.Folders.Items[folderIndex];
        FExtensions = rec.Extensions;
        FFolderPath = rec.Path.Str();
        FFolderSize = rec.Size;
    } else {
        return;
    }
    Restart();
}

void TTreemapSource::Restart() {
    FNext = 0;
    FNextFile = 0;
    FReadRecords.clear();
    FFiles.clear();
    FTexts = std::make_shared<TTreemapTexts>();
    FExtTexts.clear();
    FSortedBySize = FExtensions->SortedBySize();
    FExtTexts.reserve(static_cast<size_t>(FExtensions->Count()));
    size_t files = 0;
    for (int32_t j = 0; j < FExtensions->Count(); ++j) {
        FExtTexts.push_back(FExtensions->Items[j].Ext.View());
        files += static_cast<size_t>(FExtensions->Items[j].FileCount);
    }
    // Once: growing by each extension's files would copy the list each time.
    FFiles.reserve(files);
}

bool TTreemapSource::Step(std::chrono::steady_clock::duration budget) {
    if (FExtensions == nullptr) return true;
    // The lists put a buffer in size order the first time they show it; the
    // extensions read so far then stand elsewhere.
    if (FExtensions->SortedBySize() != FSortedBySize) Restart();
    const auto until = std::chrono::steady_clock::now() + budget;
    const int32_t count = FExtensions->Count();
    while (FNext < count) {
        const TFileBuffer& files = FExtensions->Files(FNext);
        // The file list sorts a type's files when it shows them, which may
        // move even files of equal size: what was read of this type then
        // stands elsewhere, and is read again.
        if (FNextFile > 0 &&
            std::memcmp(RecordBytes(files, 0), FReadRecords.data(), FReadRecords.size()) != 0) {
            while (!FFiles.empty() && FFiles.back().Ext == FNext)
                FFiles.pop_back();
            FNextFile = 0;
        }
        if (FNextFile == 0) FReadRecords.clear();
        // One type may hold most of the files: the clock is read every few
        // hundred, so that a slice keeps to its budget.
        while (FNextFile < files.Count()) {
            const int32_t end = std::min(files.Count(), FNextFile + kFilesPerLook);
            const unsigned char* from = RecordBytes(files, FNextFile);
            FReadRecords.insert(FReadRecords.end(), from,
                                from + static_cast<size_t>(end - FNextFile) * sizeof(TFileRec));
            for (; FNextFile < end; ++FNextFile)
                FFiles.push_back(
                    {FTexts->Add(files.Items[FNextFile].Path), files.Items[FNextFile].Size, FNext});
            if (FNextFile < files.Count() && std::chrono::steady_clock::now() >= until)
                return false;
        }
        FNextFile = 0;
        ++FNext;
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return FNext >= count;
}

void TTreemapSource::Reset() {
    FExtensions = nullptr;
    FNext = 0;
    FNextFile = 0;
    FReadRecords.clear();
    FSortedBySize = false;
    FFolderPath.clear();
    FTexts.reset();
    FFolderSize = 0;
    FExtTexts.clear();
    FFiles.clear();
}
