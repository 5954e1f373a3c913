/*
 * Pulls events from one parser for the searches of a walk, over blocks that come from an input or
 * from memory. Start parses up to the root's entries, then NextAt turns the parser's steps into
 * entries for the search at a given depth. The searches share that one forward position, so a
 * parent that asks again first reads past whatever is left of its sub-folder.
 */
#include "scanfile/ScanFileStream.h"

#include "scanfile/ScanFileInput.h"

#include <cerrno>

TScanFileStream::TScanFileStream() = default;
TScanFileStream::~TScanFileStream() = default;

bool TScanFileStream::Open(const std::string& path) {
    FName = path == "-" ? "standard input" : path;
    FInput = std::make_unique<TScanFileInput>();
    if (!FInput->Open(path)) {
        FName = path;
        FOpenError = FInput->Error();
        // A parser left from an earlier Open would still hold a pointer to the input replaced
        // above.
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
    // A size of 0 would hand over empty blocks and never advance through the bytes.
    if (blockSize == 0) blockSize = 1;
    FInput.reset();
    FName = std::string(name);
    // The lambda shortens its own view at each call: 10 bytes with blockSize 4 come as 4, 4 and 2.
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
    FDamage.clear();
    TScanFileHead head;
    if (!FParser->Begin(head)) {
        NoteFault();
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

void TScanFileStream::NoteFault() {
    // Asked only once the parser has failed, and the first finding is kept; Error then prefers it
    // to the parser's own message.
    if (FInput && FParser && FParser->Failed() && FDamage.empty() && FInput->DamageFound())
        FDamage = FInput->Error();
}

TScanFileError TScanFileStream::Error() const {
    TScanFileError error;
    if (!FOpenError.empty() || !FParser || !FDamage.empty()) {
        error.File = FName;
        error.Message = FOpenError.empty() ? FDamage : FOpenError;
    } else {
        FParser->ErrorTo(FName, error);
    }
    return error;
}

bool TScanFileStream::NextAt(size_t level, TScanFileDirEntry& entry) {
    if (!FParser) return false;
    // A sub-folder that the walk did not open, or left, is read past.
    while (FParser->Depth() > level) {
        // At level 1 with the parser at depth 3, this steps until both inner folders have closed.
        TScanFileEvent event;
        FFolderAtHand = false;
        if (!FParser->Step(event)) {
            NoteFault();
            return false;
        }
    }
    // This level's folder has already closed; reading on would take entries that belong to a
    // parent.
    if (FParser->Depth() < level) return false;
    TScanFileEvent event;
    FFolderAtHand = false;
    if (!FParser->Step(event)) {
        NoteFault();
        return false;
    }
    if (event == seClose) return false;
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
