// libFuzzer target for the scan file reader: every input is parsed whole and
// again in small blocks, which must agree; a tree that is read must hold
// together, and a refusal must leave no tree. Built by scripts/fuzz-scanfile,
// not by the project's own build.
#include "scanfile/ScanFileReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckTree(const TScanFileTree& tree) {
    Check(!tree.Folders.empty() && !tree.RootName.empty());
    uint64_t listed = 0;
    for (size_t f = 0; f < tree.Folders.size(); ++f) {
        const TScanFileFolder& folder = tree.Folders[f];
        Check(folder.First <= tree.Entries.size() &&
              folder.Count <= tree.Entries.size() - folder.First);
        listed += folder.Count;
        for (const TScanFileEntry& e : tree.EntriesOf(folder)) {
            Check(e.NameOffset <= tree.Names.size() &&
                  e.NameLength <= tree.Names.size() - e.NameOffset);
            const std::string_view name = tree.Name(e);
            Check(!name.empty() && name != "." && name != ".." &&
                  name.find('/') == std::string_view::npos &&
                  name.find('\0') == std::string_view::npos);
            Check(e.Size >= 0 && e.DiskSize >= 0);
            // Folders are numbered in pre-order: a sub-folder after its parent.
            if (e.IsDir()) Check(e.Folder > f && e.Folder < tree.Folders.size());
        }
    }
    // Every folder but the root is listed once by its parent, every entry once.
    Check(listed == tree.Entries.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    TScanFileTree whole, pieces;
    TScanFileError wholeError, piecesError;
    const bool ok = ParseScanFile(input, "fuzz", whole, wholeError);
    const size_t block = size == 0 ? 1 : 1 + bytes[0] % 7;
    const bool okPieces = ParseScanFile(input, "fuzz", pieces, piecesError, block);
    Check(ok == okPieces);
    if (ok) {
        CheckTree(whole);
        Check(whole.Entries.size() == pieces.Entries.size() && whole.Names == pieces.Names &&
              whole.Folders.size() == pieces.Folders.size());
    } else {
        Check(whole.Folders.empty() && whole.Entries.empty() && whole.Names.empty());
        Check(!wholeError.Message.empty() && wholeError.Offset <= size);
        Check(wholeError.Line >= 1 && wholeError.Column >= 1);
        Check(wholeError.Offset == piecesError.Offset && wholeError.Line == piecesError.Line &&
              wholeError.Column == piecesError.Column && wholeError.Message == piecesError.Message);
    }
    return 0;
}
