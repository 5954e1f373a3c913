// quorvix-scan's store options, run as a user runs them: what they print,
// their exit statuses on bad input, and a store left as it was by Ctrl-C
// or SIGTERM during --store.
#include "StoreTestData.h"
#include "TempTree.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Outcome {
    int Status = -1;
    std::string Out, Err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Catches(pid_t pid, int signal) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Runs quorvix-scan with args; with signal, sends it once the program
// catches it and delay has passed.
Outcome Scan(std::vector<std::string> args, const std::string& xdg, int signal = 0,
             std::chrono::microseconds delay = {}) {
    TempTree files;
    args.insert(args.begin(), QUORVIX_SCAN_PATH);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = files.Path("out"), err = files.Path("err");
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT, 0600),
              e = ::open(err.c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string env = "XDG_DATA_HOME=" + xdg;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::putenv(const_cast<char*>(env.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(o);
    ::close(e);
    if (signal) {
        for (int i = 0; i < 20000 && !Catches(pid, signal); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(delay);
        ::kill(pid, signal);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), ReadAll(out), ReadAll(err)};
}

} // namespace

std::string NewStoreLocation() {
    static TempTree stores;
    static int n = 0;
    return stores.Path("s" + std::to_string(++n) + ".sqlite");
}

TEST(StoreCommands, StoreHistoryAndCompare) {
    TempTree tree, xdg;
    tree.Dir("grows");
    tree.File("grows/a.log", 1000);
    tree.Dir("goes");
    tree.File("goes/b.dat", 400);
    Outcome r = Scan({"--store", "--no-progress", tree.Root()}, xdg.Root());
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("Total: 1,400"), std::string::npos) << r.Out;
    tree.File("grows/b.log", 2000);
    tree.Dir("comes");
    ASSERT_EQ(std::system(("rm -r '" + tree.Path("goes") + "'").c_str()), 0);
    ASSERT_EQ(Scan({"--store", "--no-progress", tree.Root()}, xdg.Root()).Status, 0);

    r = Scan({"--history", "--json"}, xdg.Root());
    ASSERT_EQ(r.Status, 0) << r.Err;
    const size_t second = r.Out.find("{\"id\":2,"), first = r.Out.find("{\"id\":1,");
    ASSERT_NE(second, std::string::npos) << r.Out;
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(second, first);
    EXPECT_NE(r.Out.find("\"folder\":\"" + tree.Root() + "\",\"total\":3000,\"files\":2"),
              std::string::npos)
        << r.Out;
    // Another folder's history is empty.
    EXPECT_EQ(Scan({"--history", "--json", xdg.Root()}, xdg.Root()).Out, "[]\n");

    r = Scan({"--compare=1", "--json", tree.Root()}, xdg.Root());
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"grew\":[{\"folder\":\"grows\",\"then\":1000,\"now\":3000,\"change\":"
                         "2000,\"percent\":200.0}]"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\"appeared\":[{\"folder\":\"comes\",\"then\":0,\"now\":0,\"change\":0,"
                         "\"percent\":null}]"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\"vanished\":[{\"folder\":\"goes\",\"then\":400,\"now\":0,\"change\":-"
                         "400,\"percent\":-100.0}]"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("\"types\":[{\"ext\":\".log\",\"then\":1000,\"now\":3000"),
              std::string::npos)
        << r.Out;

    // Dates pick the newest scan at or before them: here scan 1, then 2.
    const std::string compared = r.Out;
    auto kept = TScanStore::Open(xdg.Path("quorvix/scans.sqlite"));
    const int64_t firstTime = kept->Scan(1)->Started, secondTime = kept->Scan(2)->Started;
    kept.reset();
    std::vector<std::string> sides = {"1,@" + std::to_string(secondTime + 3600),
                                      "1,@2999-01-01 00:00"};
    if (firstTime < secondTime) sides.push_back("@" + std::to_string(firstTime) + ",2");
    for (const std::string& s : sides) {
        SCOPED_TRACE(s);
        r = Scan({"--compare=" + s, "--json", tree.Root()}, xdg.Root());
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, compared);
    }

    r = Scan({"--compare=@2000-01-01", tree.Root()}, xdg.Root());
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("no stored scan of " + tree.Root()), std::string::npos) << r.Err;

    // Disk use against apparent sizes: refused, with the reason.
    ASSERT_EQ(Scan({"--store", "--no-progress", "--disk-usage", tree.Root()}, xdg.Root()).Status,
              0);
    r = Scan({"--compare=2,3"}, xdg.Root());
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("disk use"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
    ASSERT_EQ(Scan({"--forget=3"}, xdg.Root()).Status, 0);

    ASSERT_EQ(Scan({"--keep=1"}, xdg.Root()).Status, 0);
    r = Scan({"--history", "--json"}, xdg.Root());
    EXPECT_EQ(r.Out.find("{\"id\":1,"), std::string::npos) << r.Out;
    EXPECT_EQ(Scan({"--forget=2"}, xdg.Root()).Status, 0);
    EXPECT_EQ(Scan({"--history", "--json"}, xdg.Root()).Out, "[]\n");
}

TEST(StoreCommands, BadInputIsRefusedWithTheReason) {
    TempTree dir, xdg;
    const std::string notes = dir.Path("notes.sqlite");
    std::ofstream(notes) << "not a store\n";
    const std::string store = dir.Path("kept.sqlite");
    TScanStore::Open(store)->Store(FakeScan("h", "/data", 1, 3, 1));
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Says;
    };
    const Case cases[] = {
        {{"--keep=0"}, 2, "invalid number of scans to keep: '0'"},
        {{"--forget=x1"}, 2, "invalid scan id: 'x1'"},
        {{"--compare=yesterday"}, 2, "invalid scan for --compare: 'yesterday'"},
        {{"--fleet=" + store, "--since=@2026-13-01"}, 2, "invalid date: '@2026-13-01'"},
        {{"--since=@2026-01-01"}, 2, "--since applies to --fleet"},
        {{"--history", "--keep=3"}, 2, "only one of --history"},
        {{"--store=", "."}, 2, "the store's name is empty"},
        {{"--store=" + notes, "--no-progress", dir.Root()}, 2, notes + ": not a Quorvix store"},
        {{"--history=" + notes}, 2, notes + ": not a Quorvix store"},
        {{"--history=" + dir.Path("missing.sqlite")}, 2, "no such store"},
        {{"--store=" + store, "--forget=99"}, 2, store + ": no stored scan 99"},
        {{"--store=" + store, "--compare=1,99"}, 2, "no stored scan 99"},
        {{"--fleet=postgresql://ann:s3cret@/x?host=/nonexistent-quorvix"},
         2,
         "postgresql://ann:***@/x?host=/nonexistent-quorvix: cannot connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        const Outcome r = Scan(c.Args, xdg.Root());
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(ReadAll(notes), "not a store\n");
    EXPECT_EQ(TScanStore::Open(store)->History().size(), 1u);
}

// Ctrl-C, SIGTERM or SIGHUP at any moment of --store: the program ends with
// 128 + the signal and the store is as it was, or the scan was stored whole
// before the signal.
TEST(StoreCommands, InterruptedStoreLeavesTheStoreAsItWas) {
    TempTree tree, xdg;
    for (int i = 0; i < 300; ++i) {
        tree.Dir("d" + std::to_string(i));
        for (int j = 0; j < 10; ++j)
            tree.File("d" + std::to_string(i) + "/f" + std::to_string(j), 100);
    }
    const std::string store = xdg.Path("s.sqlite");
    ASSERT_EQ(Scan({"--store=" + store, "--no-progress", "-j1", tree.Root()}, xdg.Root()).Status,
              0);
    int interrupted = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        for (int delay : {0, 200, 500, 1000, 2000, 4000, 8000, 16000}) {
            SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(delay) + " us");
            const size_t before = TScanStore::Open(store)->History().size();
            const Outcome r = Scan({"--store=" + store, "--no-progress", "-j1", tree.Root()},
                                   xdg.Root(), signal, std::chrono::microseconds(delay));
            auto s = TScanStore::Open(store);
            const auto history = s->History();
            if (r.Status == 128 + signal) {
                ++interrupted;
                EXPECT_EQ(r.Err, "[interrupted]\n");
                EXPECT_EQ(history.size(), before);
            } else {
                ASSERT_EQ(r.Status, 0) << r.Err;
                ASSERT_EQ(history.size(), before + 1);
            }
            for (const TStoredScan& h : history) {
                EXPECT_EQ(h.FolderCount, 300);
                EXPECT_EQ(s->Folders(h.Id).size(), 300u);
                EXPECT_EQ(ScanFileCount(*s), static_cast<int64_t>(history.size()));
            }
        }
    EXPECT_GT(interrupted, 0);
}

// A disk that fills while the scan file goes in during the walk: the walk
// stops, the error names the store, and the store keeps what it had (what
// went in of the scan is removed, by this writer or by the next).
TEST(StoreCommands, StoreThatFillsDuringTheWalkStopsItWithAClearError) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small tmpfs for a full disk needs root to mount it";
    TempTree tree, xdg;
    xdg.Dir("disk");
    if (!xdg.MountTmpfs("disk", "1m")) GTEST_SKIP() << "mounting a tmpfs is refused here";
    // A scan file of more than the disk holds.
    AddFilesThatDoNotPack(tree, 10, 900, 5);
    const std::string store = xdg.Path("disk/s.sqlite");
    TempTree small;
    small.File("a", 10);
    ASSERT_EQ(Scan({"--store=" + store, "--no-progress", small.Root()}, xdg.Root()).Status, 0);
    const Outcome r = Scan({"--store=" + store, "--no-progress", "-j1", tree.Root()}, xdg.Root());
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err.rfind("quorvix-scan: " + store +
                              ": cannot write the store: no space left on the store's disk",
                          0),
              0u)
        << r.Err;
    auto s = TScanStore::Open(store);
    ASSERT_EQ(s->History().size(), 1u);
    EXPECT_EQ(ScanFileCount(*s), 1);
}
