// What both back ends must do alike; each test binary runs these against
// its own engine (NewStoreLocation).
#include "StoreTestData.h"
#include "TempTree.h"

#include "scanfile/ScanFileScan.h"
#include "scanfile/ScanFileStream.h"
#include "scanfile/ScanFileStreamSearch.h"
#include "store/ScanFileUpload.h"
#include "store/ScanStoreReports.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::unique_ptr<TScanStore> OpenNew(std::string& where) {
    where = NewStoreLocation();
    return TScanStore::Open(where);
}

bool SameFolder(const TStoredFolder& a, const TStoredFolder& b) {
    return a.Path == b.Path && a.Size == b.Size && a.Files == b.Files;
}

std::vector<TStoredFolder> Sorted(std::vector<TStoredFolder> v) {
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.Path < b.Path; });
    return v;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace

// A stored scan read back: its summary, folders and statistics as stored,
// and its scan file opened as a scan file gives the live scan's lists.
TEST(ScanStoreBoth, StoredScanReadsBackAsTheLiveScan) {
    TempTree tree;
    tree.Dir("docs");
    tree.File("docs/a.txt", 1200);
    tree.File("docs/b.TXT", 30);
    tree.Dir("docs/caf\xe9\n");
    tree.File("docs/caf\xe9\n/x.bin", 5000);
    tree.Dir("empty");
    tree.File("top.iso", 70000);
    TFolderAndExtInfo live;
    const TScanToStore made = ScanForStore(live, tree.Root(), 1'700'000'000);
    ASSERT_FALSE(made.ScanFile.empty());

    std::string where;
    int64_t id;
    {
        auto store = OpenNew(where);
        id = store->Store(made);
    }
    auto store = TScanStore::Open(where);
    const auto scan = store->Scan(id);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->Folder, tree.Root());
    EXPECT_EQ(scan->Host, ThisHostName());
    EXPECT_EQ(scan->Total, 76230);
    EXPECT_EQ(scan->FolderCount, 3);
    EXPECT_EQ(scan->FileCount, 4);
    EXPECT_TRUE(scan->Complete);
    EXPECT_EQ(scan->Started, 1'700'000'000);

    const auto folders = Sorted(store->Folders(id));
    const auto expected = Sorted(FoldersMade(made));
    ASSERT_EQ(folders.size(), expected.size());
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_TRUE(SameFolder(folders[i], expected[i])) << i;
    EXPECT_TRUE(std::any_of(folders.begin(), folders.end(),
                            [](auto& f) { return f.Path == "docs/caf\xe9\n" && f.Size == 5000; }));
    const auto exts = store->Extensions(id);
    ASSERT_FALSE(exts.empty());
    EXPECT_EQ(exts[0].Ext, ".iso");
    EXPECT_EQ(exts[0].Size, 70000);

    const std::string file = tree.Path("stored.json.zst");
    std::ofstream(file, std::ios::binary) << store->ScanFile(id);
    TScanFileStream stream;
    ASSERT_TRUE(stream.Open(file));
    TFolderAndExtInfo reopened;
    ASSERT_TRUE(ScanFromFile(reopened, stream));
    EXPECT_EQ(AllLists(reopened), AllLists(live));
}

// Abandoned at any step, a store leaves nothing of the scan, and the scans
// stored before stay whole.
TEST(ScanStoreBoth, AbandonedStoreLeavesNothing) {
    for (TStoreStage stage : {ssScanRow, ssFolders, ssExtensions, ssScanFile, ssCommit}) {
        SCOPED_TRACE(stage);
        std::string where;
        auto store = OpenNew(where);
        const int64_t kept = store->Store(FakeScan("h", "/data", 100, 50, 1));
        store->OnStage = [stage](TStoreStage now) {
            if (now == stage) throw TStoreError("stopped");
        };
        EXPECT_THROW(store->Store(FakeScan("h", "/data", 200, 500, 2)), TStoreError);
        store->OnStage = nullptr;
        const auto history = store->History();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].Id, kept);
        EXPECT_EQ(StoredFolderCount(*store), 50);
        EXPECT_EQ(RowCount(*store, "folder_sets"), 1);
        EXPECT_EQ(RowCount(*store, "extensions"), 2);
        EXPECT_EQ(ScanFileCount(*store), 1);
        // The store is usable after the rollback.
        EXPECT_GT(store->Store(FakeScan("h", "/data", 300, 5, 3)), kept);
    }
}

// Extensions go in many a statement: every one of a scan with more than
// a statement takes comes back, across the statements' bounds.
TEST(ScanStoreBoth, ScanOfThousandsOfExtensionsKeepsThemAll) {
    std::string where;
    auto store = OpenNew(where);
    TScanToStore scan = FakeScan("h", "/data", 100, 5, 1);
    scan.Extensions.clear();
    for (int i = 0; i < 1203; ++i)
        scan.Extensions.push_back({"." + std::to_string(i), 10 * i + 1, i});
    const auto kept = store->Extensions(store->Store(scan));
    ASSERT_EQ(kept.size(), 1203u);
    for (int i = 0; i < 1203; ++i) {
        const TStoredExtension& e = kept[static_cast<size_t>(1202 - i)];
        EXPECT_EQ(e.Ext, "." + std::to_string(i));
        EXPECT_EQ(e.Size, 10 * i + 1);
        EXPECT_EQ(e.Files, i);
    }
}

// Two scans of one tree made by the test: a folder grown, one added, one
// removed, a file type grown; the comparison gives exactly those changes.
TEST(ScanStoreBoth, CompareGivesTheExactChanges) {
    TempTree tree;
    tree.Dir("grows");
    tree.File("grows/a.log", 1000);
    tree.Dir("goes");
    tree.File("goes/b.dat", 400);
    tree.Dir("stays");
    tree.File("stays/c.txt", 300);
    std::string where;
    auto store = OpenNew(where);
    TFolderAndExtInfo info;
    const int64_t then = store->Store(ScanForStore(info, tree.Root(), 1000));
    tree.File("grows/more.log", 2500);
    tree.Dir("comes");
    tree.File("comes/d.dat", 700);
    ASSERT_EQ(std::system(("rm -r '" + tree.Path("goes") + "'").c_str()), 0);
    // Packed while it is stored, as quorvix-scan stores.
    const int64_t now = store->Store(ScanForStore(info, tree.Root(), 2000, true));

    const TScanComparison c = CompareScans(*store, then, now);
    ASSERT_EQ(c.Grew.size(), 1u);
    EXPECT_EQ(c.Grew[0].Path, "grows");
    EXPECT_EQ(c.Grew[0].Then, 1000);
    EXPECT_EQ(c.Grew[0].Now, 3500);
    EXPECT_DOUBLE_EQ(*c.Grew[0].Percent(), 250.0);
    EXPECT_TRUE(c.Shrank.empty());
    ASSERT_EQ(c.Appeared.size(), 1u);
    EXPECT_EQ(c.Appeared[0].Path, "comes");
    EXPECT_EQ(c.Appeared[0].Now, 700);
    EXPECT_FALSE(c.Appeared[0].Percent());
    ASSERT_EQ(c.Vanished.size(), 1u);
    EXPECT_EQ(c.Vanished[0].Path, "goes");
    EXPECT_EQ(c.Vanished[0].Then, 400);
    // log grew by 2500, dat by 300 (400 went, 700 came), txt not at all.
    ASSERT_EQ(c.Types.size(), 2u);
    EXPECT_EQ(c.Types[0].Path, ".log");
    EXPECT_EQ(c.Types[0].Change(), 2500);
    EXPECT_EQ(c.Types[1].Path, ".dat");
    EXPECT_EQ(c.Types[1].Change(), 300);

    // Backwards, the growth is a loss and what came is what went.
    const TScanComparison back = CompareScans(*store, now, then);
    ASSERT_EQ(back.Shrank.size(), 1u);
    EXPECT_EQ(back.Shrank[0].Change(), -2500);
    EXPECT_EQ(back.Appeared[0].Path, "goes");
    EXPECT_EQ(back.Vanished[0].Path, "comes");
}

TEST(ScanStoreBoth, CompareRefusesScansCountedAnotherWay) {
    struct Case {
        bool DiskUsage, CountLinks;
        const char* Reason;
    };
    for (const Case& k : {Case{true, false, "disk use"}, Case{false, true, "at every name"}}) {
        std::string where;
        auto store = OpenNew(where);
        const int64_t a = store->Store(FakeScan("h", "/data", 100, 3, 1));
        TScanToStore other = FakeScan("h", "/data", 200, 3, 2);
        other.Scan.DiskUsage = k.DiskUsage;
        other.Scan.CountLinks = k.CountLinks;
        const int64_t b = store->Store(other);
        try {
            CompareScans(*store, a, b);
            ADD_FAILURE() << "compared";
        } catch (const TStoreError& e) {
            EXPECT_TRUE(e.Refused());
            EXPECT_NE(std::string(e.what()).find(k.Reason), std::string::npos) << e.what();
        }
    }
}

TEST(ScanStoreBoth, HistoryForgetAndKeep) {
    std::string where;
    auto store = OpenNew(where);
    // Three scans of each of two folders on two hosts, stored out of order.
    std::vector<int64_t> ids;
    for (int64_t t : {300, 100, 200})
        for (const char* host : {"a", "b"})
            for (const char* folder : {"/x", "/y"})
                ids.push_back(store->Store(FakeScan(host, folder, t, 4, t)));
    const auto all = store->History();
    ASSERT_EQ(all.size(), 12u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i - 1].Started, all[i].Started);
    const auto ofX = store->History(std::string("/x"));
    ASSERT_EQ(ofX.size(), 6u);
    for (const auto& s : ofX)
        EXPECT_EQ(s.Folder, "/x");

    EXPECT_TRUE(store->Forget(ids[0]));
    EXPECT_FALSE(store->Forget(ids[0]));
    EXPECT_FALSE(store->Scan(ids[0]));
    EXPECT_EQ(store->History().size(), 11u);

    // Keeping 1 leaves the newest of each host and folder; its rows stay.
    EXPECT_EQ(store->Keep(1), 7);
    const auto kept = store->History();
    ASSERT_EQ(kept.size(), 4u);
    for (const auto& s : kept) {
        EXPECT_EQ(s.Started, s.Host == "a" && s.Folder == "/x" ? 200 : 300);
        EXPECT_EQ(store->Folders(s.Id).size(), 4u);
    }
    EXPECT_EQ(StoredFolderCount(*store), 16);
    EXPECT_EQ(ScanFileCount(*store), 4);
}

TEST(ScanStoreBoth, NewerSchemaIsRefusedOlderIsMigrated) {
    std::string where;
    {
        auto store = OpenNew(where);
        store->Store(FakeScan("h", "/data", 100, 3, 1));
        store->Backend().Exec("UPDATE quorvix_schema SET version = 7");
    }
    try {
        TScanStore::Open(where);
        ADD_FAILURE() << "opened";
    } catch (const TStoreError& e) {
        EXPECT_TRUE(e.Refused());
        EXPECT_NE(
            std::string(e.what()).find("newer Quorvix (schema version 7; this one knows up to " +
                                       std::to_string(TScanStore::kSchemaVersion) + ")"),
            std::string::npos)
            << e.what();
    }

    // A store of the first version, with a scan in it, opened by this one.
    {
        auto old = TScanStore::Open(where = NewStoreLocation(), {}, 1);
        EXPECT_EQ(old->SchemaVersion(), 1);
        old->Store(FakeScan("h", "/data", 100, 3, 1));
    }
    // A step that fails (a name the next step needs, taken) leaves the
    // store at its version, whole.
    TScanStore::Open(where, {}, 1)->Backend().Exec("CREATE INDEX scan_files ON scans (host)");
    try {
        TScanStore::Open(where);
        ADD_FAILURE() << "migrated";
    } catch (const TStoreError& e) {
        EXPECT_FALSE(e.Refused());
        EXPECT_EQ(
            std::string(e.what()).rfind(RedactedLocation(where) + ": cannot write the store: ", 0),
            0u)
            << e.what();
    }
    {
        auto old = TScanStore::Open(where, {}, 1);
        EXPECT_EQ(old->SchemaVersion(), 1);
        EXPECT_EQ(old->History().size(), 1u);
        EXPECT_FALSE(old->Backend().HasTable("scan_files"));
        old->Backend().Exec("DROP INDEX scan_files");
    }
    auto store = TScanStore::Open(where);
    EXPECT_EQ(store->SchemaVersion(), TScanStore::kSchemaVersion);
    const auto history = store->History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(store->Folders(history[0].Id).size(), 3u);
    EXPECT_EQ(store->ScanFile(history[0].Id), "");
    const int64_t id = store->Store(FakeScan("h", "/data", 200, 3, 2));
    EXPECT_EQ(store->ScanFile(id), "scan file of 2");
}

// A store of version 2 with real scans in it (folder rows) is packed in
// one transaction: a step that fails leaves it at version 2 with its rows;
// migrated, every scan gives the same folders byte for byte, prunes and
// takes new scans.
TEST(ScanStoreBoth, FolderRowsArePackedByTheMigration) {
    TempTree tree;
    tree.Dir("a");
    tree.Dir("a/b c");
    tree.File("a/b c/x.txt", 300);
    tree.Dir("caf\xe9\n");
    tree.File("caf\xe9\n/y.bin", 5000);
    tree.Dir("a.b");
    tree.Dir("a-");
    const std::string where = NewStoreLocation();
    std::vector<int64_t> ids;
    std::vector<std::vector<TStoredFolder>> before;
    std::vector<std::string> files;
    {
        auto old = TScanStore::Open(where, {}, 2);
        ASSERT_EQ(old->SchemaVersion(), 2);
        for (int64_t t : {1000, 2000}) {
            TFolderAndExtInfo info;
            ids.push_back(old->Store(ScanForStore(info, tree.Root(), t, t == 2000)));
            tree.File("a/more " + std::to_string(t), t);
        }
        ids.push_back(old->Store(FakeScan("h", "/data", 3000, 300, 7)));
        for (int64_t id : ids) {
            before.push_back(old->Folders(id));
            files.push_back(old->ScanFile(id));
        }
        EXPECT_EQ(before[0].size(), 5u);
        EXPECT_EQ(RowCount(*old, "folders"), 310);
        old->Backend().Exec("CREATE INDEX folder_sets ON scans (host)");
    }
    try {
        TScanStore::Open(where);
        ADD_FAILURE() << "migrated";
    } catch (const TStoreError& e) {
        EXPECT_FALSE(e.Refused());
    }
    {
        auto old = TScanStore::Open(where, {}, 2);
        EXPECT_EQ(old->SchemaVersion(), 2);
        EXPECT_EQ(RowCount(*old, "folders"), 310);
        EXPECT_FALSE(old->Backend().HasTable("folder_sets"));
        old->Backend().Exec("DROP INDEX folder_sets");
    }
    auto store = TScanStore::Open(where);
    EXPECT_EQ(store->SchemaVersion(), TScanStore::kSchemaVersion);
    EXPECT_FALSE(store->Backend().HasTable("folders"));
    EXPECT_EQ(RowCount(*store, "folder_sets"), 3);
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto now = store->Folders(ids[i]);
        ASSERT_EQ(now.size(), before[i].size()) << i;
        for (size_t f = 0; f < now.size(); ++f)
            EXPECT_TRUE(SameFolder(now[f], before[i][f])) << i << " " << now[f].Path;
        EXPECT_EQ(store->ScanFile(ids[i]), files[i]) << i;
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(CompareScans(*store, ids[0], ids[1]).Grew.at(0).Path, "a");
    EXPECT_TRUE(store->Forget(ids[2]));
    EXPECT_EQ(RowCount(*store, "folder_sets"), 2);
    EXPECT_EQ(store->Keep(1), 1);
    EXPECT_EQ(StoredFolderCount(*store), 5);
}

// The size of one folder over scans, as the history's chart reads it.
TEST(ScanStoreBoth, FolderSizesOverScans) {
    std::string where;
    auto store = OpenNew(where);
    std::vector<int64_t> ids;
    std::vector<TScanToStore> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(FakeScan("h", "/data", 100 * i, 20 + 10 * i, i + 1));
        ids.push_back(store->Store(made.back()));
    }
    // "d24/f24" is in the two later scans only.
    const auto sizes = store->FolderSizes(ids, "d24/f24");
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_FALSE(sizes[0]);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(sizes[static_cast<size_t>(i)], made[static_cast<size_t>(i)].Folders[24].Size);
    const auto totals = store->FolderSizes(ids, "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(totals[static_cast<size_t>(i)], made[static_cast<size_t>(i)].Scan.Total);
    EXPECT_FALSE(store->FolderSizes({ids[0] + 100}, "d24/f24").at(0));
}

// The fleet report against totals worked out here from the scans made.
TEST(ScanStoreBoth, FleetReportMatchesTotalsWorkedOutApart) {
    std::string where;
    auto store = OpenNew(where);
    const int64_t since = 1000;
    struct Made {
        std::string Host, Folder;
        int64_t Started, Total;
    };
    std::vector<Made> made;
    int seed = 1;
    for (int h = 0; h < 4; ++h)
        for (const char* folder : {"/srv", "/home"})
            for (int64_t t : {500, 900, 1500, 2000 + h}) {
                if (h == 3 && t < since) continue; // first scanned after the date
                TScanToStore s =
                    FakeScan("host" + std::to_string(h), folder, t, 5 + h, seed++ * (h + 1));
                made.push_back({s.Scan.Host, folder, t, s.Scan.Total});
                store->Store(s);
            }
    const TFleetReport report = MakeFleetReport(*store, since, 100);

    ASSERT_EQ(report.Newest.size(), 8u);
    for (const TStoredScan& s : report.Newest) {
        int64_t newest = -1, total = 0;
        for (const Made& m : made)
            if (m.Host == s.Host && m.Folder == s.Folder && m.Started > newest)
                newest = m.Started, total = m.Total;
        EXPECT_EQ(s.Started, newest) << s.Host << s.Folder;
        EXPECT_EQ(s.Total, total);
    }
    ASSERT_EQ(report.Growth.size(), 4u);
    for (const THostGrowth& g : report.Growth) {
        int64_t now = 0, then = 0;
        for (const char* folder : {"/srv", "/home"}) {
            const Made* newest = nullptr;
            const Made* base = nullptr;
            for (const Made& m : made) {
                if (m.Host != g.Host || m.Folder != folder) continue;
                if (!newest || m.Started > newest->Started) newest = &m;
                if (m.Started <= since && (!base || m.Started > base->Started)) base = &m;
            }
            if (!base)
                for (const Made& m : made)
                    if (m.Host == g.Host && m.Folder == folder &&
                        (!base || m.Started < base->Started))
                        base = &m;
            now += newest->Total;
            then += base->Total;
        }
        EXPECT_EQ(g.Now, now) << g.Host;
        EXPECT_EQ(g.Then, then) << g.Host;
    }
    for (size_t i = 1; i < report.Growth.size(); ++i)
        EXPECT_GE(report.Growth[i - 1].Change(), report.Growth[i].Change());

    // The largest folders are those of the newest scans only, largest first.
    std::vector<int64_t> sizes;
    for (const TStoredScan& s : report.Newest)
        for (const TStoredFolder& f : store->Folders(s.Id))
            sizes.push_back(f.Size);
    std::sort(sizes.rbegin(), sizes.rend());
    ASSERT_EQ(report.Largest.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(report.Largest[i].Size, sizes[i]);
}

// Sixteen processes store scans at once; every scan arrives whole, with
// its own folders only (each writer's sizes add up to its own total).
TEST(ScanStoreBoth, SixteenWritersAtOnce) {
    const std::string where = NewStoreLocation();
    TScanStore::Open(where); // a store, so that the writers do not all make one
    constexpr int kWriters = 16, kScans = 2, kFolders = 1500;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                auto store = TScanStore::Open(where);
                for (int s = 0; s < kScans; ++s)
                    store->Store(
                        FakeScan("host" + std::to_string(w), "/data", s, kFolders, w * 100 + s));
                ::_exit(0);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "writer %d: %s\n", w, e.what());
                ::_exit(1);
            }
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        const int status = Wait(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = TScanStore::Open(where);
    const auto history = store->History();
    ASSERT_EQ(history.size(), static_cast<size_t>(kWriters * kScans));
    for (const TStoredScan& s : history) {
        const auto folders = store->Folders(s.Id);
        ASSERT_EQ(folders.size(), static_cast<size_t>(kFolders));
        int64_t total = 0;
        for (const auto& f : folders)
            total += f.Size;
        const int w = std::stoi(s.Host.substr(4));
        EXPECT_EQ(total, FakeScan(s.Host, "/data", 0, kFolders, w * 100 + s.Started).Scan.Total);
        EXPECT_EQ(s.Total, total);
    }
}

// A scan file put in while it is written: the parts that went in before
// the end and the rest stored with the scan read back as the whole file,
// however far the upload got; an upload abandoned leaves nothing.
TEST(ScanStoreBoth, ScanFileGoesInWhileItIsWritten) {
    TempTree dir;
    const size_t part = TScanStore::kScanFilePart;
    std::string bytes(3 * part + part / 2, '\0');
    std::mt19937_64 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random());
    std::string where;
    auto store = OpenNew(where);
    const int fd = ::open(dir.Path("scan.zst").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    TScanToStore scan = FakeScan("h", "/data", 100, 5, 1);
    {
        TScanFileUpload upload(*store, fd);
        for (size_t at = 0; at < bytes.size(); at += 300'000) {
            const std::string_view piece = std::string_view(bytes).substr(at, 300'000);
            ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            upload.Written(at + piece.size());
        }
        // Read through a connection of its own: the store is the upload's.
        auto reader = TScanStore::Open(where);
        for (int i = 0; i < 500 && RowCount(*reader, "scan_file_parts") < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        scan.UploadedParts = upload.Finish();
        EXPECT_EQ(scan.UploadedParts, 3);
        scan.Upload = upload.Id();
        scan.ScanFile = bytes.substr(static_cast<size_t>(scan.UploadedParts) * part);
        const int64_t id = store->Store(scan);
        upload.Stored();
        EXPECT_EQ(store->ScanFile(id), bytes);
        EXPECT_EQ(RowCount(*store, "scan_file_parts"), 4);
    }
    // Kept whole in memory, the same file goes in in the same parts.
    scan.Upload = 0;
    scan.UploadedParts = 0;
    scan.ScanFile = bytes;
    const int64_t whole = store->Store(scan);
    EXPECT_EQ(store->ScanFile(whole), bytes);
    EXPECT_EQ(RowCount(*store, "scan_file_parts"), 8);
    {
        TScanFileUpload upload(*store, fd);
        upload.Written(bytes.size());
        upload.Finish();
        upload.Abandon();
    }
    EXPECT_EQ(ScanFileCount(*store), 2);
    EXPECT_EQ(RowCount(*store, "scan_file_parts"), 8);
    EXPECT_TRUE(store->Forget(whole));
    EXPECT_EQ(RowCount(*store, "scan_file_parts"), 4);
    ::close(fd);
}

// A scan whose file takes several parts, its file put in while the walk
// writes it: stored, it reads back as the live scan; abandoned after its
// walk, it leaves nothing.
TEST(ScanStoreBoth, ScanFileUploadedDuringTheWalkReadsBackWhole) {
    TempTree tree;
    AddFilesThatDoNotPack(tree, 20, 1000, 11); // a file of 3 MiB
    std::string where;
    auto store = OpenNew(where);
    TFolderAndExtInfo live;
    live.Threads = 1;
    const TScanToStore made = ScanForStore(live, tree.Root(), 100, false, store.get());
    EXPECT_NE(made.Upload, 0);
    const int64_t id = store->Store(made);
    const std::string file = tree.Path("stored.json.zst");
    const std::string bytes = store->ScanFile(id);
    EXPECT_GT(bytes.size(), 2 * TScanStore::kScanFilePart);
    std::ofstream(file, std::ios::binary) << bytes;
    TScanFileStream stream;
    ASSERT_TRUE(stream.Open(file));
    TFolderAndExtInfo reopened;
    ASSERT_TRUE(ScanFromFile(reopened, stream));
    EXPECT_EQ(AllLists(reopened), AllLists(live));

    const int64_t parts = RowCount(*store, "scan_file_parts");
    TFolderAndExtInfo again;
    const TScanToStore dropped = ScanForStore(again, tree.Root(), 200, false, store.get());
    store->AbandonUpload(dropped.Upload);
    EXPECT_EQ(RowCount(*store, "scan_file_parts"), parts);
    EXPECT_EQ(ScanFileCount(*store), 1);
}

// An upload that no scan took is removed when a writer opens the store
// once its writer is gone (a process of this machine that was killed, or
// any writer a week on); a running writer's upload stays.
TEST(ScanStoreBoth, UploadsOfWritersGoneAreSwept) {
    const std::string where = NewStoreLocation();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    TScanStore::Open(where)->Store(FakeScan("h", "/data", 1, 10, 1));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto writer = TScanStore::Open(where);
        const int64_t upload = writer->BeginUpload();
        writer->StorePart(upload, 0, std::string(1000, 'a'));
        writer->StorePart(upload, 1, std::string(1000, 'b'));
        const char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        ::pause();
        ::_exit(1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    auto running = TScanStore::Open(where);
    for (int64_t started : {now - 8 * 24 * 3600, now - 3600})
        running->Backend().Exec("INSERT INTO uploads (host, pid, started) VALUES ($1, 1, $2)",
                                {TStoreValue::Text("elsewhere"), started});
    const int64_t ours = running->BeginUpload();
    running->StorePart(ours, 0, "c");
    EXPECT_EQ(RowCount(*running, "uploads"), 5);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(Wait(pid)));

    auto store = TScanStore::Open(where);
    const auto left = store->Backend().Query("SELECT host, started FROM uploads WHERE scan IS NULL"
                                             " ORDER BY started");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0][0].Str, "elsewhere");
    EXPECT_EQ(left[0][1].AsInt(), now - 3600);
    EXPECT_EQ(left[1][0].Str, ThisHostName());
    EXPECT_EQ(RowCount(*store, "scan_file_parts"), 2); // the stored scan's and ours
    ASSERT_EQ(store->History().size(), 1u);
    EXPECT_EQ(store->ScanFile(store->History()[0].Id), "scan file of 1");
}

// kill -9 between the folder rows and the commit: the transaction is rolled
// back (by the server, or by SQLite from its log); the scans stored before
// are whole.
TEST(ScanStoreBoth, WriterKilledMidTransactionLeavesNoPartialScan) {
    // No store is open across the fork: SQLite keeps a file's locks per
    // process, and a child must not inherit them.
    const std::string where = NewStoreLocation();
    TScanStore::Open(where)->Store(FakeScan("h", "/data", 1, 10, 1));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto writer = TScanStore::Open(where);
        writer->OnStage = [&](TStoreStage stage) {
            if (stage != ssCommit) return;
            const char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            ::pause();
        };
        writer->Store(FakeScan("h", "/data", 2, 20000, 2));
        ::_exit(1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(Wait(pid)));
    ::close(ready[0]);
    ::close(ready[1]);
    auto store = TScanStore::Open(where);
    EXPECT_EQ(store->History().size(), 1u);
    EXPECT_EQ(StoredFolderCount(*store), 10);
    EXPECT_EQ(RowCount(*store, "extensions"), 2);
}
