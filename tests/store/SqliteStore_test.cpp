// The SQLite store as a file: where it is made and with what mode, files
// that are not stores, a store that cannot be written or is locked, and
// pruning that gives the space back.
#include "StoreTestData.h"
#include "TempTree.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::unique_ptr<TempTree> gStores;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

off_t FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Runs body in a child process as nobody (when the tests run as root, whom
// no file permission stops); the child's exit status is the body's result.
template <class TBody> bool AsNobody(const TBody& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::string NewStoreLocation() {
    static int n = 0;
    if (!gStores) gStores = std::make_unique<TempTree>();
    return gStores->Path("store" + std::to_string(++n) + ".sqlite");
}

TEST(SqliteStore, DefaultStoreIsPrivateUnderXdgDataHome) {
    TempTree tree;
    ::setenv("XDG_DATA_HOME", tree.Root().c_str(), 1);
    const std::string where = TScanStore::DefaultLocation();
    EXPECT_EQ(where, tree.Root() + "/quorvix/scans.sqlite");
    auto store = TScanStore::Open(where);
    store->Store(FakeScan("h", "/data", 1, 3, 1));
    struct stat st;
    ASSERT_EQ(::stat(where.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(tree.Path("quorvix").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((where + "-wal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unsetenv("XDG_DATA_HOME");
}

// Files that are not stores are refused, named, and left as they were.
TEST(SqliteStore, FilesThatAreNotStoresAreRefusedAndLeftAlone) {
    TempTree tree;
    std::string damaged;
    {
        auto store = TScanStore::Open(tree.Path("good.sqlite"));
        store->Store(FakeScan("h", "/data", 1, 2000, 1));
    }
    damaged = ReadAll(tree.Path("good.sqlite"));
    // Past the header: the pages of the schema and the tables.
    for (size_t i = 100; i < damaged.size(); i += 7)
        damaged[i] = static_cast<char>(0xa5);
    struct Case {
        const char* Name;
        std::string Bytes;
        const char* Why;
    };
    const Case cases[] = {
        {"text.sqlite", "these are my notes, not a database\n", "not a Quorvix store"},
        {"zeros.sqlite", std::string(8192, '\0'), "not a Quorvix store"},
        {"damaged.sqlite", damaged, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = tree.Path(c.Name);
        std::ofstream(path, std::ios::binary) << c.Bytes;
        try {
            TScanStore::Open(path);
            ADD_FAILURE() << "opened";
        } catch (const TStoreError& e) {
            EXPECT_TRUE(e.Refused());
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.Why), std::string::npos) << what;
        }
        EXPECT_EQ(ReadAll(path), c.Bytes);
        EXPECT_EQ(FileSize(path + "-wal"), -1);
    }

    // Another program's SQLite database.
    const std::string other = tree.Path("other.sqlite");
    TScanStore::Open(other, {}, 0)->Backend().Exec("CREATE TABLE scans (x INTEGER)");
    const std::string before = ReadAll(other);
    try {
        TScanStore::Open(other);
        ADD_FAILURE() << "opened";
    } catch (const TStoreError& e) {
        EXPECT_TRUE(e.Refused());
        EXPECT_NE(std::string(e.what()).find("not a Quorvix store"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadAll(other), before);
}

// A store this user cannot write (the file, or the folder where its log
// would go) is read as it is, an older one without migrating it, and a
// store into it is refused; the file is left as it was.
TEST(SqliteStore, ReadOnlyStoreIsReadButNotWritten) {
    TempTree tree;
    ::chmod(tree.Root().c_str(), 0755);
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* Name;
        mode_t File;
        bool FileOurs; // owned by the user that reads it
        bool FolderWritable;
        int Version;
    };
    const Case cases[] = {
        {"file-read-only", 0444, true, true, TScanStore::kSchemaVersion},
        {"folder-read-only", 0600, true, false, TScanStore::kSchemaVersion},
        {"both-read-only", 0444, false, false, TScanStore::kSchemaVersion},
        {"older-read-only", 0444, true, false, 1},
        {"folder-rows-read-only", 0444, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        tree.Dir(c.Name);
        const std::string folder = tree.Path(c.Name), path = folder + "/s.sqlite";
        TScanStore::Open(path, {}, c.Version)->Store(FakeScan("h", "/data", 1, 10, 1));
        ASSERT_EQ(FileSize(path + "-wal"), -1);
        ::chmod(path.c_str(), c.File);
        ::chmod(folder.c_str(), c.FolderWritable ? 0777 : 0555);
        if (root && c.FileOurs) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        const std::string before = ReadAll(path);
        EXPECT_TRUE(AsNobody([&] {
            try {
                auto store = TScanStore::Open(path);
                if (store->SchemaVersion() != c.Version || store->History().size() != 1 ||
                    store->Folders(store->History()[0].Id).size() != 10)
                    return false;
            } catch (const TStoreError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return false;
            }
            try {
                TScanStore::Open(path)->Store(FakeScan("h", "/data", 2, 10, 2));
                return false;
            } catch (const TStoreError& e) {
                const std::string what = e.what();
                return what.find(path) == 0 && what.find("read-only") != std::string::npos;
            }
        }));
        EXPECT_EQ(ReadAll(path), before);
        if (!c.FolderWritable) {
            EXPECT_EQ(FileSize(path + "-shm"), -1);
        }
        ::chmod(folder.c_str(), 0755);
    }
}

// A disk that fills while a scan is stored: the error says so, the scans
// stored before stay, and the store takes the next scan once there is room.
// A store that cannot be made at all is not left behind.
TEST(SqliteStore, FullDiskGivesAClearErrorAndKeepsWhatWasStored) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a small tmpfs for a full disk needs root to mount it";
    }
    TempTree tree;
    tree.Dir("disk");
    if (!tree.MountTmpfs("disk", "1m")) {
        GTEST_SKIP() << "mounting a tmpfs is refused here";
    }
    const std::string path = tree.Path("disk/s.sqlite");
    auto store = TScanStore::Open(path);
    const int64_t kept = store->Store(FakeScan("h", "/data", 1, 100, 1));
    TScanToStore large = FakeScan("h", "/data", 2, 100, 2);
    large.ScanFile.assign(2 << 20, 'x');
    try {
        store->Store(large);
        ADD_FAILURE() << "stored";
    } catch (const TStoreError& e) {
        EXPECT_FALSE(e.Refused());
        const std::string what = e.what();
        EXPECT_EQ(
            what.rfind(path + ": cannot write the store: no space left on the store's disk", 0), 0u)
            << what;
    }
    ASSERT_EQ(store->History().size(), 1u);
    EXPECT_EQ(store->Folders(kept).size(), 100u);
    EXPECT_EQ(ScanFileCount(*store), 1);
    EXPECT_GT(store->Store(FakeScan("h", "/data", 3, 100, 3)), kept);
    store.reset();

    // The disk full to the last byte: no store can be made on it.
    {
        std::ofstream fill(tree.Path("disk/fill"), std::ios::binary);
        const std::string block(4096, 'f');
        while (fill.write(block.data(), block.size())) {
        }
    }
    const std::string none = tree.Path("disk/new.sqlite");
    try {
        TScanStore::Open(none);
        ADD_FAILURE() << "made";
    } catch (const TStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("no space left"), std::string::npos) << e.what();
    }
    EXPECT_EQ(FileSize(none), -1);
}

// A writer that holds the store longer than the busy timeout: the other is
// told that it is locked and stores nothing; readers are never held up
// (WAL); a writer that waits less than the timeout stores.
TEST(SqliteStore, LockedStoreWaitsThenGivesUpWithAClearError) {
    TempTree tree;
    const std::string path = tree.Path("locked.sqlite");
    auto holder = TScanStore::Open(path);
    TStoreOpenOptions quick;
    quick.BusyTimeoutMs = 100;
    auto writer = TScanStore::Open(path, quick);
    holder->Backend().Begin();
    holder->Backend().Exec("DELETE FROM scans");
    EXPECT_TRUE(writer->History().empty());
    try {
        writer->Store(FakeScan("h", "/data", 1, 10, 1));
        ADD_FAILURE() << "stored";
    } catch (const TStoreError& e) {
        EXPECT_FALSE(e.Refused());
        EXPECT_EQ(std::string(e.what()), path + ": cannot write the store: the store is locked by "
                                                "another program (gave up waiting)");
    }
    holder->Backend().Rollback();
    EXPECT_GT(writer->Store(FakeScan("h", "/data", 1, 10, 1)), 0);
    EXPECT_EQ(holder->History().size(), 1u);

    auto patient = TScanStore::Open(path); // the default timeout, seconds
    holder->Backend().Begin();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder->Backend().Commit();
    });
    EXPECT_GT(patient->Store(FakeScan("h", "/data", 2, 10, 2)), 0);
    release.join();
    EXPECT_EQ(holder->History().size(), 2u);
}

TEST(SqliteStore, PruningShrinksTheFile) {
    TempTree tree;
    const std::string path = tree.Path("prune.sqlite");
    auto store = TScanStore::Open(path);
    // Scan files of some size: packed folders alone take fewer pages than
    // the empty store's tables.
    for (int t = 0; t < 5; ++t) {
        TScanToStore scan = FakeScan("h", "/data", t, 20000, t);
        scan.ScanFile.assign(300000, static_cast<char>('a' + t));
        store->Store(scan);
    }
    store->Backend().Query("PRAGMA wal_checkpoint(TRUNCATE)");
    const off_t full = FileSize(path);
    EXPECT_EQ(store->Keep(1), 4);
    EXPECT_LT(FileSize(path), full / 2);
    const int64_t newest = store->History().at(0).Id;
    EXPECT_TRUE(store->Forget(newest));
    EXPECT_LT(FileSize(path), full / 5);
}

TEST(SqliteStore, PasswordsNeverShow) {
    const struct {
        const char* Uri;
        const char* Shown;
    } cases[] = {
        {"postgresql://ann:s3cret@db.example/scans", "postgresql://ann:***@db.example/scans"},
        {"postgres://ann@db/scans?password=s3cret&sslmode=require",
         "postgres://ann@db/scans?password=***&sslmode=require"},
        {"postgresql://ann:p@ss@db/x", "postgresql://ann:***@db/x"},
        {"postgresql:///x?host=/run/pg", "postgresql:///x?host=/run/pg"},
        {"/home/ann/scans.sqlite", "/home/ann/scans.sqlite"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactedLocation(c.Uri), c.Shown);
}
