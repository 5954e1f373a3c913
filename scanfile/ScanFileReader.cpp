/*
 * Turns the parser's events into a finished tree, from a file or from bytes in memory. Both entry
 * points wrap their input as a block source and meet in RunParser, where a builder pulls events
 * until the root closes. Open folders are kept as a stack of levels, and a level's entries move to
 * the tree's shared array only when that folder ends. A fault from the parser or the builder is
 * recorded in the parser, which then supplies the error.
 */
#include "scanfile/ScanFileReader.h"

#include "scanfile/ScanFileInput.h"
#include "scanfile/ScanFileParser.h"

#include <limits>
#include <new>
#include <vector>

namespace {

// Builds the whole tree from the parser's events: a folder's entries are
// gathered while it is open and laid out side by side when it closes.
class TTreeBuilder {
public:
    TTreeBuilder(TScanFileParser& parser, TScanFileTree& tree) : FParser(parser), FTree(tree) {}
    bool Run();

private:
    // A folder that is still open: its index in FTree.Folders and the entries read for it so far.
    // Levels below FDepth are in use; those above are spare.
    struct TLevel {
        uint32_t Folder = 0;
        std::vector<TScanFileEntry> Entries;
    };
    bool Build();
    bool OpenFolder(bool root);
    bool CloseFolder();
    void AddEntry(TScanFileEntry e);

    TScanFileParser& FParser;
    TScanFileTree& FTree;
    std::vector<TLevel> FLevels; // kept when a level closes, to reuse its vector
    size_t FDepth = 0;
};

void TTreeBuilder::AddEntry(TScanFileEntry e) {
    const std::string& name = FParser.Info().Name;
    // The names of all entries lie in one string without separators, so the offset must be taken
    // before the name is appended.
    e.NameOffset = FTree.Names.size();
    e.NameLength = static_cast<uint32_t>(name.size());
    FTree.Names += name;
    FLevels[FDepth - 1].Entries.push_back(e);
}

bool TTreeBuilder::OpenFolder(bool root) {
    if (FTree.Folders.size() >= std::numeric_limits<uint32_t>::max())
        return FParser.Fail("more folders than this reader can hold");
    const TScanFileEntry& info = FParser.Info().Entry;
    TScanFileFolder folder;
    folder.Dev = info.Dev;
    folder.ReadError = info.Has(sfReadError);
    const auto index = static_cast<uint32_t>(FTree.Folders.size());
    FTree.Folders.push_back(folder);
    if (!root) {
        // The folder's own entry belongs to its parent, so it is added before FDepth grows. The
        // root has no parent and gets no entry.
        TScanFileEntry e = info;
        e.Folder = index;
        AddEntry(e);
    }
    if (FLevels.size() <= FDepth) FLevels.emplace_back();
    FLevels[FDepth].Folder = index;
    FLevels[FDepth].Entries.clear();
    ++FDepth;
    return true;
}

bool TTreeBuilder::CloseFolder() {
    TLevel& level = FLevels[FDepth - 1];
    if (FTree.Entries.size() + level.Entries.size() > std::numeric_limits<uint32_t>::max())
        return FParser.Fail("more entries than this reader can hold");
    TScanFileFolder& folder = FTree.Folders[level.Folder];
    // Inner folders close first, so their entries come earlier. For a root holding file a and
    // folder b, with c inside b, Entries becomes c, a, b: b has First 0 and Count 1, the root
    // First 1 and Count 2. The check above keeps both numbers within 32 bits.
    folder.First = static_cast<uint32_t>(FTree.Entries.size());
    folder.Count = static_cast<uint32_t>(level.Entries.size());
    FTree.Entries.insert(FTree.Entries.end(), level.Entries.begin(), level.Entries.end());
    // A large folder's buffer is given back; a small one is kept for the next.
    if (level.Entries.capacity() > 4096)
        std::vector<TScanFileEntry>().swap(level.Entries);
    else
        level.Entries.clear();
    --FDepth;
    return true;
}

bool TTreeBuilder::Build() {
    TScanFileHead head;
    if (!FParser.Begin(head) || !OpenFolder(true)) return false;
    FTree.RootName = std::move(head.RootName);
    FTree.Minor = head.Minor;
    FTree.ProgName = std::move(head.ProgName);
    FTree.ProgVer = std::move(head.ProgVer);
    FTree.Timestamp = head.Timestamp;
    while (FDepth > 0) {
        TScanFileEvent event;
        if (!FParser.Step(event)) return false;
        if (event == seClose) {
            if (!CloseFolder()) return false;
        } else if (event == seFolder) {
            if (!OpenFolder(false)) return false;
        } else {
            AddEntry(FParser.Info().Entry);
        }
    }
    FTree.MissingDiskSizes = FParser.MissingDiskSizes();
    return true;
}

bool TTreeBuilder::Run() {
    FTree.Clear();
    try {
        // The result can be ignored, because each early return in Build leaves its fault in the
        // parser, which is asked below.
        Build();
    } catch (const std::bad_alloc&) {
        // A file far larger than this machine's memory: refused where it got to.
        FTree.Clear();
        // The partial tree is cleared first, which frees memory before the message is made.
        FParser.Fail("not enough memory to hold the scan");
    }
    if (FParser.Failed()) {
        FTree.Clear();
        return false;
    }
    return true;
}

bool RunParser(TScanFileBlockSource source, std::string_view name, TScanFileTree& tree,
               TScanFileError& error) {
    TScanFileParser parser(std::move(source));
    const bool ok = TTreeBuilder(parser, tree).Run();
    parser.ErrorTo(name, error);
    return ok;
}

} // namespace

bool ReadScanFile(const std::string& path, TScanFileTree& tree, TScanFileError& error) {
    TScanFileInput input;
    if (!input.Open(path)) {
        tree.Clear();
        error = TScanFileError();
        error.File = path;
        error.Message = input.Error();
        return false;
    }
    const bool ok = RunParser(
        [&input](std::string& failure) {
            const std::string_view block = input.Next();
            if (input.Failed()) failure = input.Error();
            return block;
        },
        path == "-" ? "standard input" : path, tree, error);
    // Damage in compressed data is told as such, not by where the unpacked
    // bytes stopped making sense.
    if (!ok && input.DamageFound()) {
        // The name is kept across the reset, since for "-" it differs from path.
        const std::string file = error.File;
        error = TScanFileError();
        error.File = file;
        error.Message = input.Error();
    }
    return ok;
}

bool ParseScanFile(std::string_view bytes, std::string_view name, TScanFileTree& tree,
                   TScanFileError& error, size_t blockSize) {
    // An empty block means the end of input, so a size of 0 would end the data before its first
    // byte.
    if (blockSize == 0) blockSize = 1;
    return RunParser(
        [&bytes, blockSize](std::string&) {
            // The captured view shrinks with each call: 10 bytes in blocks of 4 come as 4, 4, 2
            // and then an empty block.
            const std::string_view block = bytes.substr(0, blockSize);
            bytes.remove_prefix(block.size());
            return block;
        },
        name, tree, error);
}
