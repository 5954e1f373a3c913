#include "StoreTestData.h"

#include "store/FolderSet.h"
#include "store/StoredScanMaker.h"

#include <gtest/gtest.h>
#include <random>

TScanToStore FakeScan(const std::string& host, const std::string& folder, int64_t started,
                      int folders, int64_t seed) {
    TScanToStore s;
    s.Scan.Host = host;
    s.Scan.Folder = folder;
    s.Scan.Started = started;
    s.Scan.Ended = started + 1;
    s.Scan.Complete = true;
    for (int i = 0; i < folders; ++i) {
        const int64_t size = (seed * 7919 + i * 104729) % 1000003 + i;
        s.Folders.push_back(
            {"d" + std::to_string(i % 97) + "/f" + std::to_string(i), size, i % 13});
        s.Scan.Total += size;
        s.Scan.FileCount += i % 13;
    }
    s.Scan.FolderCount = folders;
    s.Extensions = {{"txt", seed, 3}, {"", 2 * seed, 1}};
    s.ScanFile = "scan file of " + std::to_string(seed);
    return s;
}

TScanToStore ScanForStore(TFolderAndExtInfo& info, const std::string& root, int64_t started,
                          bool packLater, TScanStore* uploadTo) {
    TStoredScanMaker maker(root, uploadTo);
    info.Observer = maker.Observer();
    const bool complete = info.Scan(root);
    info.Observer = nullptr;
    EXPECT_TRUE(complete);
    TScanToStore scan = maker.Make(info, started, started + 1, packLater);
    // The upload is the caller's now: it stores the scan or removes it.
    maker.Stored();
    return scan;
}

void AddFilesThatDoNotPack(TempTree& tree, int folders, int files, unsigned seed) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(seed);
    for (int d = 0; d < folders; ++d) {
        const std::string dir = "d" + std::to_string(d);
        tree.Dir(dir);
        for (int f = 0; f < files; ++f) {
            std::string name(200, 'x');
            for (char& c : name)
                c = letters[random() % letters.size()];
            tree.File(dir + "/" + name, f);
        }
    }
}

std::string AllLists(const TFolderAndExtInfo& info) {
    std::string r;
    const auto files = [&](const TExtensionBuffer& b, int32_t e) {
        const TExtensionRec& x = b.Items[e];
        r += "[" + std::string(x.Ext.View()) + " " + std::to_string(x.Size) + " " +
             std::to_string(x.FileCount) + ":";
        const TFileBuffer& list = b.Files(e);
        for (int32_t f = 0; f < list.Count(); ++f)
            r += " " + list.Items[f].Path.Str() + "=" + std::to_string(list.Items[f].Size);
        r += "]";
    };
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        const TFolderRec& f = info.Folders.Items[i];
        r += f.Path.Str() + " " + std::to_string(f.Size) + " {";
        for (int32_t e = 0; e < f.Extensions->Count(); ++e)
            files(*f.Extensions, e);
        r += "}\n";
    }
    r += "root " + std::to_string(info.TotalSize()) + " {";
    for (int32_t e = 0; e < info.Extensions.Count(); ++e)
        files(info.Extensions, e);
    return r + "}\n";
}

int64_t RowCount(TScanStore& store, const std::string& table) {
    return store.Backend().Query("SELECT count(*) FROM " + table).at(0).at(0).AsInt();
}

int64_t ScanFileCount(TScanStore& store) {
    int64_t n = RowCount(store, "scan_files");
    if (store.SchemaVersion() >= 4) n += RowCount(store, "uploads");
    return n;
}

int64_t StoredFolderCount(TScanStore& store) {
    int64_t n = 0;
    for (const TStoreRow& row : store.Backend().Query("SELECT data FROM folder_sets"))
        UnpackFolderSet(row.at(0).Str, store.Name(),
                        [&](std::string_view, int64_t, int64_t) { ++n; });
    return n;
}

std::vector<TStoredFolder> FoldersMade(const TScanToStore& scan) {
    if (scan.FolderSet.empty()) return scan.Folders;
    std::vector<TStoredFolder> r;
    UnpackFolderSet(scan.FolderSet, "made",
                    [&](std::string_view path, int64_t size, int64_t files) {
                        r.push_back({std::string(path), size, files});
                    });
    return r;
}
