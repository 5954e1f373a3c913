#include "scanfile/ScanFileStreamSearch.h"

#include "scanfile/ScanFileParser.h"
#include "scanfile/ScanFileStream.h"

#include <cerrno>

TScanFileStream::TScanFileStream() = default;
TScanFileStream::~TScanFileStream() = default;

bool TScanFileStream::Open(const std::string& path) {
    FName = path == "-" ? "standard input" : path;
    FInput = std::make_unique<TScanFileInput>();
    if (!FInput->Open(path)) {
        FName = path;
        FOpenError = FInput->Error();
        FParser.reset();
        return false;
    }
    TScanFileInput* const input = FInput.get();
    FParser = std::make_unique<TScanFileParser>([input](std::string& failure) {
        const std::string_view block = input->Next();
        if (input->Failed()) failure = input->Error();
        return block;
    });
    return Start();
}

bool TScanFileStream::OpenBytes(std::string_view bytes, std::string_view name, size_t blockSize) {
    if (blockSize == 0) blockSize = 1;
    FInput.reset();
    FName = std::string(name);
    FParser = std::make_unique<TScanFileParser>([bytes, blockSize](std::string&) mutable {
        const std::string_view block = bytes.substr(0, blockSize);
        bytes.remove_prefix(block.size());
        return block;
    });
    return Start();
}

bool TScanFileStream::Start() {
    FOpenError.clear();
    FFolders = 0;
    TScanFileHead head;
    if (!FParser->Begin(head)) {
        FRootName.clear();
        return false;
    }
    FRootName = std::move(head.RootName);
    FProgName = std::move(head.ProgName);
    FTimestamp = head.Timestamp;
    FRootReadError = FParser->Info().Entry.Has(sfReadError);
    return true;
}

bool TScanFileStream::MissingDiskSizes() const {
    return FParser && FParser->MissingDiskSizes();
}

bool TScanFileStream::Failed() const {
    return !FOpenError.empty() || (FParser && FParser->Failed());
}

TScanFileError TScanFileStream::Error() const {
    TScanFileError error;
    if (!FOpenError.empty() || !FParser) {
        error.File = FName;
        error.Message = FOpenError;
    } else {
        FParser->ErrorTo(FName, error);
    }
    return error;
}

bool TScanFileStream::NextAt(size_t level, TScanFileDirEntry& entry) {
    if (!FParser) return false;
    // A sub-folder that the walk did not open, or left, is read past.
    while (FParser->Depth() > level) {
        TScanFileEvent event;
        FFolderAtHand = false;
        if (!FParser->Step(event)) return false;
    }
    if (FParser->Depth() < level) return false;
    TScanFileEvent event;
    FFolderAtHand = false;
    if (!FParser->Step(event) || event == seClose) return false;
    const TScanFileInfo& info = FParser->Info();
    TScanFileEntry e = info.Entry;
    if (event == seFolder) {
        // 0 is the root's number: the first folder entry is 1.
        e.Folder = ++FFolders;
        FLastReadError = e.Has(sfReadError);
        FFolderAtHand = true;
    }
    entry = ScanFileDirEntry(e, info.Name);
    return true;
}

int TScanFileStreamSearch::Open() {
    FOpen = false;
    if (FStream.Failed() || !FStream.FParser || FStream.FParser->Depth() != 1) return ENOENT;
    FLevel = 1;
    FOpen = true;
    return FStream.FRootReadError ? EIO : 0;
}

int TScanFileStreamSearch::OpenChild(const TScanFileDirEntry& entry) {
    FOpen = false;
    // Only the folder just given is at hand: its entries are the next in the file.
    if (entry.Folder == 0 || entry.Folder != FStream.FFolders || !FStream.FFolderAtHand ||
        FStream.Failed() ||
        !FStream.FParser)
        return ENOTDIR;
    FLevel = FStream.FParser->Depth();
    FOpen = true;
    return FStream.FLastReadError ? EIO : 0;
}

bool TScanFileStreamSearch::Next(TScanFileDirEntry& entry) {
    if (!FOpen) return false;
    if (!FStream.NextAt(FLevel, entry)) {
        FOpen = false;
        return false;
    }
    return true;
}
