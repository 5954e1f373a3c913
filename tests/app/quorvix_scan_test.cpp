// quorvix-scan as a user and a script meet it: exit statuses, the report,
// the JSON form, and Ctrl-C.
#include "../core/TempTree.h"
#include "app/ScanReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

Outcome Launch(std::vector<std::string> args, bool interrupt = false) {
    args.insert(args.begin(), QUORVIX_SCAN_PATH);
    TempTree files;
    const std::string outPath = files.Path("out"), errPath = files.Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (interrupt) {
        // Wait until the tool catches SIGINT, then press Ctrl-C.
        const std::string status = "/proc/" + std::to_string(pid) + "/status";
        for (int i = 0; i < 5000; ++i) {
            std::ifstream in(status);
            std::string line;
            bool caught = false;
            while (std::getline(in, line))
                if (line.rfind("SigCgt:", 0) == 0)
                    caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
            if (caught) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(pid, SIGINT);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::ifstream out(outPath), err(errPath);
    o.out.assign(std::istreambuf_iterator<char>(out), {});
    o.err.assign(std::istreambuf_iterator<char>(err), {});
    return o;
}

} // namespace

TEST(QuorvixScan, ReportOfATree) {
    TempTree t;
    t.Dir("big");
    t.File("big/a.JPG", 2000);
    t.File("big/b.jpg", 1000);
    t.Dir("small");
    t.File("small/c.txt", 1000);
    for (int i = 0; i < 25; ++i)
        t.Dir("e" + std::to_string(i));
    const Outcome o = Launch({t.Root()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Total: 4,000  [" + t.Root() + "/]"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Folders: 20 of 27, largest first"), std::string::npos) << o.out;
    EXPECT_LT(o.out.find("3,000  " + t.Path("big")), o.out.find("1,000  " + t.Path("small")));
    EXPECT_NE(o.out.find(".jpg                        3,000   75%          2"), std::string::npos)
        << o.out;
    EXPECT_NE(Launch({"--all", t.Root()}).out.find("Folders: 27 of 27"), std::string::npos);
    EXPECT_NE(Launch({"--top", "1", t.Root()}).out.find("Folders: 1 of 27"), std::string::npos);
}

TEST(QuorvixScan, JsonHoldsEveryFolderInTheEnginesOrder) {
    TempTree t;
    t.Dir("b\xff\"q");
    t.File("b\xff\"q/x.bin", 7);
    t.Dir("a");
    t.File("a/y", 3);
    const Outcome o = Launch({"--json", t.Root()});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string first = "{\"path\": " + JsonString(t.Path("b\xff\"q")) + ", \"size\": 7}";
    const std::string second = "{\"path\": " + JsonString(t.Path("a")) + ", \"size\": 3}";
    ASSERT_NE(o.out.find(first), std::string::npos) << o.out;
    EXPECT_LT(o.out.find(first), o.out.find(second));
    EXPECT_NE(o.out.find("\"total\": 10"), std::string::npos);
    EXPECT_NE(o.out.find("{\"ext\": \".bin\", \"size\": 7, \"files\": 1}"), std::string::npos);
    EXPECT_EQ(o.out.find('\xff'), std::string::npos) << "raw invalid bytes never reach the JSON";
}

TEST(JsonString, Escapes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"new\nline\t", "\"new\\u000aline\\u0009\""},
        {"\xC3\xA4rger", "\"\xC3\xA4rger\""},
        {"bad\xff\xfe", "\"bad\\udcff\\udcfe\""},
        {"cut\xC3", "\"cut\\udcc3\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(QuorvixScan, BadArgumentsAndFolders) {
    TempTree t;
    t.File("file", 1);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{t.Path("missing")}, 2, "No such file or directory"},
        {{t.Path("file")}, 2, "not a folder"},
        {{"--top"}, 2, "--top needs a number"},
        {{"--top", "x", t.Root()}, 2, "--top needs a number"},
        {{"--bogus"}, 2, "unknown option"},
        {{t.Root(), t.Root()}, 2, "only one folder"},
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch(c.args);
        EXPECT_EQ(o.status, c.status) << c.args[0];
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args[0] << ": " << o.err;
    }
    EXPECT_NE(Launch({"--version"}).out.find("quorvix-scan 1.2.2.0"), std::string::npos);
    EXPECT_NE(Launch({"--help"}).out.find("Usage: quorvix-scan"), std::string::npos);
}

TEST(QuorvixScan, CtrlCStopsTheScan) {
    TempTree t;
    // Enough folders that the walk is still running when the signal comes.
    for (int i = 0; i < 200; ++i) {
        const std::string d = "d" + std::to_string(i);
        t.Dir(d);
        for (int j = 0; j < 100; ++j)
            t.Dir(d + "/" + std::to_string(j));
    }
    const Outcome o = Launch({t.Root()}, true);
    EXPECT_EQ(o.status, 130);
    EXPECT_NE(o.err.find("[interrupted]"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
}
