#include "util/BrowserLaunch.h"

#include "TempTree.h"
#include "platform/ProgramLaunch.h"
#include "platform/RegisteredCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// XDG folders of the test's own, a script that records its arguments to the
// file named by RECORD_OUT, and the environment put back afterwards.
class BrowserLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"config", "config-sys", "data", "data/applications", "data-sys",
                              "data-sys/applications", "bin"})
            tree.Dir(d);
        Set("XDG_CONFIG_HOME", tree.Path("config"));
        Set("XDG_CONFIG_DIRS", tree.Path("config-sys"));
        Set("XDG_DATA_HOME", tree.Path("data"));
        Set("XDG_DATA_DIRS", tree.Path("data-sys"));
        Set("XDG_CURRENT_DESKTOP", "");
        Set("RECORD_OUT", tree.Path("args"));
        Write(script, "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$RECORD_OUT.tmp\"\n"
                      "mv \"$RECORD_OUT.tmp\" \"$RECORD_OUT\"\n");
        ::chmod(script.c_str(), 0755);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    void Set(const std::string& name, const std::string& value) {
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    void Entry(const std::string& dir, const std::string& id, const std::string& body) {
        Write(tree.Path(dir + "/applications/" + id), "[Desktop Entry]\nType=Application\n" + body);
    }
    void Handler(const std::string& exec) {
        Entry("data", "recorder.desktop", "Exec=" + exec + "\n");
        Write(tree.Path("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n");
    }

    // The recorded arguments, once the started script has written them.
    std::optional<Args> Recorded(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (::access(tree.Path("args").c_str(), F_OK) != 0) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(tree.Path("args"), std::ios::binary);
        Args args;
        std::string a;
        while (std::getline(in, a, '\0')) args.push_back(a);
        ::unlink(tree.Path("args").c_str());
        return args;
    }

    TempTree tree;
    std::string script = tree.Path("bin/record-args");
    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace

TEST(FindArgPlaceholder, Table) {
    const struct {
        const char* command;
        bool found;
        int32_t pos, len;
    } cases[] = {
        {"b -a \"%1\"", true, 6, 4},
        {"b %1", true, 3, 2},
        {"b %1 \"%1\"", true, 6, 4}, // the quoted one wins though later
        {"b %1 %1", true, 3, 2},
        {"b -a", false, 0, 0},
        {"b \"%1", true, 4, 2},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t pos = 0, len = 0;
        EXPECT_EQ(FindArgPlaceholder(c.command, pos, len), c.found) << c.command;
        if (c.found) {
            EXPECT_EQ(pos, c.pos) << c.command;
            EXPECT_EQ(len, c.len) << c.command;
        }
    }
}

TEST(InsertArg, Table) {
    const struct {
        const char* command;
        const char* text;
    } cases[] = {
        {"\"/b\" -a \"%1\"", "\"/b\" -a \"U\""},
        {"/b -a %1 -z", "/b -a \"U\" -z"},
        {"/b %1 \"%1\"", "/b %1 \"U\""},
        {"/b %1 %1", "/b \"U\" %1"},
        {"/b -a", "/b -a U"},
        {"/b -a ", "/b -a U"},
    };
    for (const auto& c : cases) {
        const TCommandWithArg r = InsertArg(c.command, "U");
        EXPECT_EQ(r.Text, c.text) << c.command;
        EXPECT_EQ(r.Text.substr(r.ArgPos, r.ArgLen), "U") << c.command;
    }
}

TEST(SplitCommandLine, Table) {
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {"a b\t c", {"a", "b", "c"}},
        {"  a  ", {"a"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\" a", {"", "a"}},
        {R"("a \"q\" \$ \` \\ \n")", {R"(a "q" $ ` \ \n)"}},
        {R"(a\b 'c d')", {R"(a\b)", "'c", "d'"}},
        {"\"open", {"open"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;

    // The marked bytes stay in the argument they sit in, whatever they hold.
    const std::string line = "/b \"A B\\\" ;\" c";
    EXPECT_EQ(SplitCommandLine(line, 4, 7), (Args{"/b", "A B\\\" ;", "c"}));
    EXPECT_EQ(SplitCommandLine("/b x", 3, 10), (Args{"/b", "x"}));
    EXPECT_EQ(SplitCommandLine("/b ", 3, 0), (Args{"/b"}));
}

TEST(ExecToCommand, Table) {
    const struct {
        const char* exec;
        const char* command;
    } cases[] = {
        {"b %u", "b %1"}, {"b %U", "b %1"},       {"b %f", "b %1"},   {"b %F", "b %1"},
        {"b \"%u\"", "b \"%1\""}, {"b %i %c %k x", "b    x"}, {"b 100%%", "b 100%"},
        {"b %", "b "},    {"b %%u", "b %u"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExecToCommand(c.exec), c.command) << c.exec;
}

TEST_F(BrowserLaunch, PlaceholderCasesReachTheProgram) {
    const std::string url = "http://example.org/";
    const struct {
        std::string exec;
        Args args;
    } cases[] = {
        {"\"" + script + "\" -a \"%u\"", {"-a", url}},
        {script + " -a %u", {"-a", url}},
        {script + " %u \"%u\"", {"%1", url}},
        {script + " %u x %u", {url, "x", "%1"}},
        {script + " -a", {"-a", url}},
        {script + " -a\\s", {"-a", url}},
        {script + " %i 100%% %U", {"100%", url}},
    };
    for (const auto& c : cases) {
        Handler(c.exec);
        ASSERT_TRUE(RunRegisteredCommand("http\\shell\\open\\command", url)) << c.exec;
        EXPECT_EQ(Recorded(), c.args) << c.exec;
    }
}

TEST_F(BrowserLaunch, AddressIsOneArgumentAndNothingElseRuns) {
    const std::string url = "http://example.org/a b?q=\"x\"&r='y';touch " + tree.Path("semi") +
                            ";$(touch " + tree.Path("dollar") + ")`touch " + tree.Path("tick") +
                            "` \\\" %1 end";
    for (const std::string& exec : {script + " \"%u\"", script + " %u", script}) {
        Handler(exec);
        OpenURLInBrowser(url);
        const auto args = Recorded();
        ASSERT_TRUE(args) << exec;
        EXPECT_EQ(args->back(), url) << exec;
    }
    for (const char* marker : {"semi", "dollar", "tick"})
        EXPECT_NE(::access(tree.Path(marker).c_str(), F_OK), 0) << marker;
}

TEST_F(BrowserLaunch, ProgramIsFoundThroughPath) {
    const char* oldPath = std::getenv("PATH");
    Set("PATH", tree.Path("bin") + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
    Handler("record-args %u");
    ASSERT_TRUE(RunRegisteredCommand("http\\shell\\open\\command", "u"));
    EXPECT_EQ(Recorded(), Args{"u"});
}

TEST_F(BrowserLaunch, NothingStartsWithoutAUsableHandler) {
    // No mimeapps.list at all.
    EXPECT_EQ(DefaultHandlerCommand("x-scheme-handler/http"), "");
    EXPECT_FALSE(RunRegisteredCommand("http\\shell\\open\\command", "u"));

    // An empty Exec ends the search, though another handler is associated.
    Entry("data", "empty.desktop", "Exec=\n");
    Entry("data", "recorder.desktop", "Exec=" + script + " %u\n");
    Write(tree.Path("config/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/http=empty.desktop\n"
          "[Added Associations]\nx-scheme-handler/http=recorder.desktop;\n");
    EXPECT_FALSE(RunRegisteredCommand("http\\shell\\open\\command", "u"));

    // Keys that name no scheme handler, a command too long to be read, a
    // program that does not exist.
    Handler(script + " %u");
    EXPECT_FALSE(RunRegisteredCommand("http\\shell\\open", "u"));
    EXPECT_FALSE(RunRegisteredCommand("a/b\\shell\\open\\command", "u"));
    Handler(script + " " + std::string(300, 'x'));
    EXPECT_FALSE(RunRegisteredCommand("http\\shell\\open\\command", "u"));
    Handler(tree.Path("bin/missing") + " %u");
    EXPECT_FALSE(RunRegisteredCommand("http\\shell\\open\\command", "u"));
    Handler(tree.Path("args-not-a-program") + " %u");
    Write(tree.Path("args-not-a-program"), "text\n");
    EXPECT_FALSE(RunRegisteredCommand("http\\shell\\open\\command", "u"));

    EXPECT_FALSE(Recorded(std::chrono::milliseconds(300)));
}

TEST_F(BrowserLaunch, HandlerIsFoundAsTheDesktopSpecifies) {
    Entry("data", "a.desktop", "Exec=a %u\n");
    Entry("data-sys", "b.desktop", "Exec=b %u\n");
    Entry("data-sys", "a.desktop", "Exec=shadowed %u\n");
    Entry("data", "hidden.desktop", "Hidden=true\nExec=hidden %u\n");
    Entry("data", "escaped.desktop", "Exec = e\\s\\\\x %u\n");
    const std::string type = "x-scheme-handler/http";
    const struct {
        const char* what;
        std::map<std::string, std::string> lists;
        const char* desktop;
        const char* command;
    } cases[] = {
        {"the user's list first",
         {{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=a.desktop\n"},
          {"config-sys/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=b.desktop\n"}},
         "", "a %1"},
        {"missing and hidden entries are passed over",
         {{"config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/http=none.desktop;hidden.desktop;b.desktop\n"}},
         "", "b %1"},
        {"the desktop's own list before the common one",
         {{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=a.desktop\n"},
          {"config/kde-mimeapps.list", "[Default Applications]\nx-scheme-handler/http=b.desktop\n"}},
         "X-Foo:KDE", "b %1"},
        {"the lists in the data folders",
         {{"data-sys/applications/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/http=b.desktop\n"}},
         "", "b %1"},
        {"added associations when no default is installed",
         {{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=none.desktop\n"
                                   "[Added Associations]\nx-scheme-handler/http=a.desktop;\n"}},
         "", "a %1"},
        {"other groups and types are not read",
         {{"config/mimeapps.list", "[Other]\nx-scheme-handler/http=a.desktop\n"
                                   "[Default Applications]\nx-scheme-handler/https=a.desktop\n"}},
         "", ""},
        {"the entry's escapes",
         {{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=escaped.desktop\n"}},
         "", "e \\x %1"},
        {"no desktop id reaches outside the applications folders",
         {{"config/mimeapps.list",
           "[Default Applications]\nx-scheme-handler/http=../applications/a.desktop\n"}},
         "", ""},
    };
    for (const auto& c : cases) {
        for (const char* list : {"config/mimeapps.list", "config/kde-mimeapps.list",
                                 "config-sys/mimeapps.list", "data-sys/applications/mimeapps.list"})
            ::unlink(tree.Path(list).c_str());
        for (const auto& [path, text] : c.lists) Write(tree.Path(path), text);
        Set("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(DefaultHandlerCommand(type), c.command) << c.what;
    }
}

TEST_F(BrowserLaunch, LeavesNoZombieAndOtherChildrenAlone) {
    const pid_t other = ::fork();
    if (other == 0) ::_exit(7);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(StartProgram({script, "z"}));
    EXPECT_EQ(Recorded(), Args{"z"});
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // The started program was never this process's child.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartProgram, FailsForWhatCannotRun) {
    TempTree tree;
    Write(tree.Path("plain"), "x");
    tree.Dir("folder");
    for (const Args& args : {Args{}, Args{""}, Args{tree.Path("missing")}, Args{tree.Path("plain")},
                             Args{tree.Path("folder")}, Args{"quorvix-no-such-program-anywhere"}})
        EXPECT_FALSE(StartProgram(args)) << (args.empty() ? "(none)" : args[0]);
}
