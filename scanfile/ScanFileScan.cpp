#include "scanfile/ScanFileScan.h"

#include "platform/DirectorySearch.h"
#include "scan/FolderAndExtInfo.h"
#include "scan/FolderSearch.h"
#include "scanfile/ScanFileSearch.h"
#include "scanfile/ScanFileStreamSearch.h"

#include <memory>

namespace {

// A folder of a scan file, as the file system's search gives its entries. A
// later name of a file whose writer gave no inode for its first name is
// passed over here, since no (dev, ino) pair can match it.
template <class TSource, class TSearch> class TScanFileFolder final : public TFolderSearch {
public:
    TScanFileFolder(TSource& source, bool countLinks)
        : FSource(source), FCountLinks(countLinks), FSearch(source) {}

    // The root, or the folder entry that parent gave last.
    static int Open(std::unique_ptr<TFolderSearch>& into, TSource& source, bool countLinks,
                    const TScanFileDirEntry* parentEntry) {
        auto folder = std::make_unique<TScanFileFolder>(source, countLinks);
        const int error = parentEntry != nullptr ? folder->FSearch.OpenChild(*parentEntry)
                                                 : folder->FSearch.Open();
        // A folder the writer could read only in part still lists that part.
        if (folder->FSearch.IsOpen()) into = std::move(folder);
        return error;
    }

    bool Next(TDirEntry& entry) override {
        do {
            if (!FSearch.Next(FLast)) return false;
        } while (FLast.IsLinkRepeat && !FCountLinks);
        entry.Name = FLast.Name;
        entry.IsDir = FLast.IsDir;
        entry.IsReparse = FLast.IsReparse;
        entry.Size = FLast.Size;
        entry.DiskSize = FLast.DiskSize;
        entry.Dev = FLast.Dev;
        entry.Ino = FLast.Ino;
        // Without an inode the names cannot be told apart: each is its own file.
        entry.Links = FLast.Ino != 0 ? FLast.NLink : 1;
        MarkExtension(entry);
        return true;
    }
    int OpenChild(std::unique_ptr<TFolderSearch>& child) override {
        return Open(child, FSource, FCountLinks, &FLast);
    }

private:
    TSource& FSource;
    bool FCountLinks;
    TSearch FSearch;
    TScanFileDirEntry FLast;
};

// A tree in memory is whole; a file read as the walk goes may turn out damaged.
bool Damaged(const TScanFileTree&) {
    return false;
}
bool Damaged(const TScanFileStream& stream) {
    return stream.Failed();
}

template <class TSource, class TSearch> class TScanFileSource final : public TFolderSource {
public:
    TScanFileSource(TSource& source, std::string rootName, bool countLinks)
        : FSource(source), FRootName(std::move(rootName)), FCountLinks(countLinks) {}

    std::string RootName() const override { return FRootName; }
    int OpenRoot(std::unique_ptr<TFolderSearch>& root) override {
        return TScanFileFolder<TSource, TSearch>::Open(root, FSource, FCountLinks, nullptr);
    }
    bool Failed() const override { return Damaged(FSource); }

private:
    TSource& FSource;
    std::string FRootName;
    bool FCountLinks;
};

} // namespace

bool ScanFromFile(TFolderAndExtInfo& info, const TScanFileTree& tree) {
    TScanFileSource<const TScanFileTree, TScanFileSearch> source(tree, tree.RootName,
                                                                 info.CountLinks);
    return info.Scan(source);
}

bool ScanFromFile(TFolderAndExtInfo& info, TScanFileStream& stream) {
    TScanFileSource<TScanFileStream, TScanFileStreamSearch> source(stream, stream.RootName(),
                                                                   info.CountLinks);
    return info.Scan(source);
}
