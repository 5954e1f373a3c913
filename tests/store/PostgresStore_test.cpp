// The PostgreSQL catalogue under load and faults: many writers at once, a
// writer killed in the middle of its transaction, a server that goes away
// during a store, a server that cannot be reached.
#include "StoreTestData.h"
#include "TestPostgres.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

std::string NewStoreLocation() {
    return TestPostgres::Get().NewDatabase();
}

namespace {

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace

// Sixteen processes store scans at once; every scan arrives whole, with
// its own folders only (each writer's sizes add up to its own total).
TEST(PostgresStore, SixteenWritersAtOnce) {
    const std::string where = NewStoreLocation();
    TScanStore::Open(where); // a store, so that the writers do not all make one
    constexpr int kWriters = 16, kScans = 3, kFolders = 3000;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                auto store = TScanStore::Open(where);
                for (int s = 0; s < kScans; ++s)
                    store->Store(FakeScan("host" + std::to_string(w), "/data", s, kFolders, w * 100 + s));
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
        for (const auto& f : folders) total += f.Size;
        const int w = std::stoi(s.Host.substr(4));
        EXPECT_EQ(total, FakeScan(s.Host, "/data", 0, kFolders, w * 100 + s.Started).Scan.Total);
        EXPECT_EQ(s.Total, total);
    }
}

// kill -9 between the folder rows and the commit: the server rolls the
// transaction back; the scans stored before are whole.
TEST(PostgresStore, WriterKilledMidTransactionLeavesNoPartialScan) {
    const std::string where = NewStoreLocation();
    auto store = TScanStore::Open(where);
    store->Store(FakeScan("h", "/data", 1, 10, 1));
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
    EXPECT_EQ(store->History().size(), 1u);
    EXPECT_EQ(RowCount(*store, "folders"), 10);
    EXPECT_EQ(RowCount(*store, "extensions"), 2);
}

// The server stops while a scan is being stored: a clear error naming the
// store, and after the restart nothing of the scan.
TEST(PostgresStore, ServerStoppedMidWriteGivesAClearError) {
    const std::string where = NewStoreLocation();
    auto store = TScanStore::Open(where);
    store->Store(FakeScan("h", "/data", 1, 10, 1));
    store->OnStage = [](TStoreStage stage) {
        if (stage == ssExtensions) TestPostgres::Get().Kill();
    };
    try {
        store->Store(FakeScan("h", "/data", 2, 5000, 2));
        ADD_FAILURE() << "stored";
    } catch (const TStoreError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind(RedactedLocation(where) + ": cannot write the store: the connection to the server was lost", 0), 0u)
            << what;
        EXPECT_FALSE(e.Refused());
    }
    TestPostgres::Get().Start();
    auto again = TScanStore::Open(where);
    EXPECT_EQ(again->History().size(), 1u);
    EXPECT_EQ(RowCount(*again, "folders"), 10);
}

TEST(PostgresStore, UnreachableServerIsNamedWithoutItsPassword) {
    const std::string uri = "postgresql://ann:s3cret@/scans?host=/nonexistent-quorvix&connect_timeout=2";
    try {
        TScanStore::Open(uri);
        ADD_FAILURE() << "connected";
    } catch (const TStoreError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("postgresql://ann:***@/scans?host=/nonexistent-quorvix&connect_timeout=2: cannot connect: ", 0), 0u) << what;
        EXPECT_EQ(what.find("s3cret"), std::string::npos);
    }
}
