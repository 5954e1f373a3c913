// libFuzzer target for the scan file reader: every input is parsed whole and
// again in small blocks, which must agree; a tree that is read must hold
// together, write back through the writer and read again as the same tree;
// a refusal must leave no tree. Built by scripts/fuzz-scanfile, not by the
// project's own build.
#include "scanfile/ScanFileOutput.h"
#include "scanfile/ScanFileReader.h"
#include "scanfile/ScanFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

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

// What the writer keeps of an entry: the reason of an exclusion only when
// the format has a word for it, the inode only where names of a file must be
// matched (a folder's link count says nothing of that).
bool SameEntry(const TScanFileTree& a, const TScanFileEntry& x, const TScanFileTree& b,
               const TScanFileEntry& y) {
    constexpr uint16_t kKept = sfDir | sfNotReg | sfReadError;
    const auto excluded = [](TScanFileExclusion why) { return why == sxOther ? sxPattern : why; };
    if (a.Name(x) != b.Name(y) || x.Size != y.Size || x.DiskSize != y.DiskSize || x.Dev != y.Dev ||
        (x.Flags & kKept) != (y.Flags & kKept) || excluded(x.Excluded) != y.Excluded ||
        x.Folder != y.Folder)
        return false;
    return x.NLink <= 1 || x.IsDir() || (x.Ino == y.Ino && x.NLink == y.NLink);
}

void CheckWritesBack(const TScanFileTree& tree) {
    const int fd = ::memfd_create("scanfile", 0);
    if (fd < 0) return;
    TScanFileOutput output;
    std::string error;
    Check(output.OpenDescriptor(fd, scNone, "memory") && WriteScanFileTree(tree, output, error));
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    Check(::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    TScanFileTree again;
    TScanFileError readError;
    Check(ParseScanFile(bytes, "memory", again, readError));
    Check(again.RootName == tree.RootName && again.Entries.size() == tree.Entries.size() &&
          again.Folders.size() == tree.Folders.size());
    for (size_t i = 0; i < tree.Entries.size(); ++i)
        Check(SameEntry(tree, tree.Entries[i], again, again.Entries[i]));
    for (size_t i = 0; i < tree.Folders.size(); ++i)
        Check(tree.Folders[i].Dev == again.Folders[i].Dev &&
              tree.Folders[i].ReadError == again.Folders[i].ReadError);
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
        CheckWritesBack(whole);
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
