// The SQLite store as a file: where it is made and with what mode, files
// that are not stores, a store that cannot be written or is locked, and
// pruning that gives the space back.
#include "StoreTestData.h"
#include "TempTree.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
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
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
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
    for (size_t i = 100; i < damaged.size(); i += 7) damaged[i] = static_cast<char>(0xa5);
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

TEST(SqliteStore, ReadOnlyStoreIsReadButNotWritten) {
    TempTree tree;
    ::chmod(tree.Root().c_str(), 0755);
    const std::string path = tree.Path("ro.sqlite");
    {
        auto store = TScanStore::Open(path);
        store->Store(FakeScan("h", "/data", 1, 10, 1));
    }
    ::chmod(path.c_str(), 0444);
    const std::string before = ReadAll(path);
    EXPECT_TRUE(AsNobody([&] {
        try {
            auto store = TScanStore::Open(path);
            if (store->History().size() != 1) return false;
            store->Store(FakeScan("h", "/data", 2, 10, 2));
            return false;
        } catch (const TStoreError& e) {
            const std::string what = e.what();
            return what.find(path) == 0 && what.find("read-only") != std::string::npos;
        }
    }));
    EXPECT_EQ(ReadAll(path), before);
}

// A writer that holds the store longer than the busy timeout: the other is
// told that it is locked and stores nothing; once free, it stores.
TEST(SqliteStore, LockedStoreGivesUpWithAClearError) {
    TempTree tree;
    const std::string path = tree.Path("locked.sqlite");
    auto holder = TScanStore::Open(path);
    TStoreOpenOptions quick;
    quick.BusyTimeoutMs = 100;
    auto writer = TScanStore::Open(path, quick);
    holder->Backend().Begin();
    try {
        writer->Store(FakeScan("h", "/data", 1, 10, 1));
        ADD_FAILURE() << "stored";
    } catch (const TStoreError& e) {
        EXPECT_FALSE(e.Refused());
        EXPECT_NE(std::string(e.what()).find("locked by another program"), std::string::npos) << e.what();
    }
    holder->Backend().Rollback();
    EXPECT_GT(writer->Store(FakeScan("h", "/data", 1, 10, 1)), 0);
    EXPECT_EQ(holder->History().size(), 1u);
}

TEST(SqliteStore, PruningShrinksTheFile) {
    TempTree tree;
    const std::string path = tree.Path("prune.sqlite");
    auto store = TScanStore::Open(path);
    for (int t = 0; t < 5; ++t) store->Store(FakeScan("h", "/data", t, 4000, t));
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
    for (const auto& c : cases) EXPECT_EQ(RedactedLocation(c.Uri), c.Shown);
}
