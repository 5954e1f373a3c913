// The PostgreSQL catalogue under faults: a server that goes away during a
// store, a server that is down or cannot be reached, and passwords that
// come only through libpq's own means and never show. (Many writers at once
// and a writer killed mid-transaction are in ScanStoreCommon_test.cpp.)
#include "StoreTestData.h"
#include "TempTree.h"
#include "TestPostgres.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

std::string NewStoreLocation() {
    return TestPostgres::Get().NewDatabase();
}

namespace {

// Without the server's programs every test here is skipped, saying why.
class PostgresPrograms : public testing::Environment {
public:
    void SetUp() override {
        if (!TestPostgres::Installed())
            GTEST_SKIP() << "PostgreSQL's initdb and pg_ctl are not installed (Debian package "
                            "postgresql-15): the PostgreSQL store tests are skipped";
    }
};

[[maybe_unused]] testing::Environment* const gPrograms =
    testing::AddGlobalTestEnvironment(new PostgresPrograms);

void ExpectError(const std::string& uri, const std::string& starts, const std::string& says) {
    try {
        TScanStore::Open(uri);
        ADD_FAILURE() << "connected to " << uri;
    } catch (const TStoreError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind(starts, 0), 0u) << what;
        EXPECT_NE(what.find(says), std::string::npos) << what;
        EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
        EXPECT_EQ(what.find("wr0ng"), std::string::npos) << what;
    }
}

} // namespace

// The server stops while a scan is being stored, in the bulk load of its
// folders or just before the commit: a clear error naming the store, and
// after the restart nothing of the scan.
TEST(PostgresStore, ServerStoppedMidWriteGivesAClearError) {
    for (TStoreStage stage : {ssFolders, ssCommit}) {
        SCOPED_TRACE(stage);
        const std::string where = NewStoreLocation();
        auto store = TScanStore::Open(where);
        store->Store(FakeScan("h", "/data", 1, 10, 1));
        store->OnStage = [stage](TStoreStage now) {
            if (now == stage) TestPostgres::Get().Kill();
        };
        try {
            store->Store(FakeScan("h", "/data", 2, 5000, 2));
            ADD_FAILURE() << "stored";
        } catch (const TStoreError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(RedactedLocation(where) + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(": the connection to the server was lost"), std::string::npos)
                << what;
            EXPECT_FALSE(e.Refused());
        }
        TestPostgres::Get().Start();
        auto again = TScanStore::Open(where);
        EXPECT_EQ(again->History().size(), 1u);
        EXPECT_EQ(StoredFolderCount(*again), 10);
    }
}

// A server that is down, or a socket folder with no server: refused at
// once, named without its password.
TEST(PostgresStore, ServerThatIsDownIsNamedWithoutItsPassword) {
    ExpectError("postgresql://ann:s3cret@/scans?host=/nonexistent-quorvix&connect_timeout=2",
                "postgresql://ann:***@/scans?host=/nonexistent-quorvix&connect_timeout=2: cannot "
                "connect: ",
                "No such file or directory");
    TestPostgres& pg = TestPostgres::Get();
    const std::string uri = "postgresql://ann:s3cret@/postgres?host=" + pg.SocketFolder();
    pg.Kill();
    ExpectError(uri, RedactedLocation(uri) + ": cannot connect: ", "Is the server running");
    pg.Start();
}

// A user with a password: given in the URI, in PGPASSWORD or in a password
// file it connects; wrong or missing, the message says so and shows none.
TEST(PostgresStore, PasswordsComeThroughLibpqAndNeverShow) {
    TestPostgres& pg = TestPostgres::Get();
    const std::string db = pg.NewDatabase("ann", "s3cret");
    const std::string base = "/" + db + "?host=" + pg.SocketFolder();
    TempTree files;
    const std::string passFile = files.Path("pgpass"), noFile = files.Path("none");
    std::ofstream(passFile) << "*:*:*:ann:s3cret\n";
    ::chmod(passFile.c_str(), 0600);
    struct Case {
        const char* Name;
        std::string Uri;
        const char* Password; // PGPASSWORD, when given
        std::string PassFile;
        const char* Says; // empty: connects
    };
    const Case cases[] = {
        {"in the URI", "postgresql://ann:s3cret@" + base, nullptr, noFile, ""},
        {"PGPASSWORD", "postgresql://ann@" + base, "s3cret", noFile, ""},
        {"password file", "postgresql://ann@" + base, nullptr, passFile, ""},
        {"wrong in the URI", "postgresql://ann:wr0ng@" + base, nullptr, noFile,
         "password authentication failed for user \"ann\""},
        {"wrong in the query", "postgresql://ann@" + base + "&password=wr0ng", nullptr, noFile,
         "password authentication failed"},
        {"wrong PGPASSWORD", "postgresql://ann@" + base, "wr0ng", passFile,
         "password authentication failed"},
        {"none", "postgresql://ann@" + base, nullptr, noFile, "no password supplied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Password)
            ::setenv("PGPASSWORD", c.Password, 1);
        else
            ::unsetenv("PGPASSWORD");
        ::setenv("PGPASSFILE", c.PassFile.c_str(), 1);
        if (*c.Says == '\0') {
            auto store = TScanStore::Open(c.Uri);
            EXPECT_EQ(store->Name().find("s3cret"), std::string::npos) << store->Name();
            EXPECT_GT(store->Store(FakeScan("h", "/data", 1, 3, 1)), 0);
        } else
            ExpectError(c.Uri, RedactedLocation(c.Uri) + ": cannot connect: ", c.Says);
    }
    ::unsetenv("PGPASSWORD");
    ::unsetenv("PGPASSFILE");
}
