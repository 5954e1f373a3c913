/*
 * Tests how an address or folder reaches the program registered for its type, from the parsing of
 * command templates up to a started process. The table tests call the parsing functions directly.
 * The fixture tests build desktop entries and mimeapps.list files in a temporary tree, point the
 * XDG variables at it, and let a small script record the arguments it was started with. A test
 * that starts the script reads the record back with Recorded(), which also deletes it, so each
 * start has to be collected before the next one.
 */
#include "util/BrowserLaunch.h"

#include "TempTree.h"
#include "platform/ProgramLaunch.h"
#include "platform/RegisteredCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

// The temporary stream closes at the end of the statement, so the text is complete on disk before
// a lookup or a started program can read it. An existing file is replaced.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// XDG folders of the test's own, a script that records its arguments to the
// file named by RECORD_OUT, and the environment put back afterwards.
class BrowserLaunch : public ::testing::Test {
protected:
    // With all four XDG folder variables pointing into the tree, handlers installed on the machine
    // cannot change a result. The started script finds RECORD_OUT in the environment it inherits.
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
        // Each argument is ended by a NUL, the one byte an argument cannot contain, so newlines
        // and blanks survive. The record is written under another name and then moved into place,
        // so Recorded() never sees a half-written file.
        Write(script, "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$RECORD_OUT.tmp\"\n"
                      "mv \"$RECORD_OUT.tmp\" \"$RECORD_OUT\"\n");
        ::chmod(script.c_str(), 0755);
    }
    // A variable that did not exist before the test is unset again, not left as an empty string.
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    // Only the first call for a name saves the old value. A test may therefore set the same
    // variable many times, as the lookup table does with XDG_CURRENT_DESKTOP, and TearDown still
    // restores the value from before the test.
    void Set(const std::string& name, const std::string& value) {
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // The dir is data or data-sys, the user's folder and the system's. The body has to supply Exec
    // and any further keys, because only the group header and Type are written here.
    void Entry(const std::string& dir, const std::string& id, const std::string& body) {
        Write(tree.Path(dir + "/applications/" + id), "[Desktop Entry]\nType=Application\n" + body);
    }
    // Makes the given command the default for http. Both files are overwritten, so a later call
    // replaces the earlier handler.
    void Handler(const std::string& exec) {
        Entry("data", "recorder.desktop", "Exec=" + exec + "\n");
        Write(tree.Path("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n");
    }

    // The recorded arguments, once the started script has written them.
    std::optional<Args> Recorded(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        // Starting a program does not wait for it, so the record is polled for. No value means
        // that nothing was recorded in the time allowed, which is how tests with a short wait
        // check that nothing ran.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (::access(tree.Path("args").c_str(), F_OK) != 0) {
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Splitting at the NUL keeps empty arguments, and the last terminator adds no extra one.
        // The file is then deleted, so the next call waits for the next program instead of reading
        // this record again.
        std::ifstream in(tree.Path("args"), std::ios::binary);
        Args args;
        std::string a;
        while (std::getline(in, a, '\0')) args.push_back(a);
        ::unlink(tree.Path("args").c_str());
        return args;
    }

    // The tree must be declared before the script path, whose initializer uses it.
    TempTree tree;
    std::string script = tree.Path("bin/record-args");
    // The values from before the test; nullopt marks a variable that was not set.
    std::map<std::string, std::optional<std::string>> saved;
};

} // namespace

// Positions count from 1 and the length includes the quotes: in b "%1" the quote is the third
// character, giving position 3 and length 4. With the closing quote missing, only the bare %1
// counts, at position 4 with length 2.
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
        // Position and length are compared only when a placeholder is expected; nothing is
        // required of them otherwise.
        if (c.found) {
            EXPECT_EQ(pos, c.pos) << c.command;
            EXPECT_EQ(len, c.len) << c.command;
        }
    }
}

// A placeholder is replaced by the text in quotes, whether or not it had quotes itself. Without
// one the text is appended unquoted after a single blank, and a blank already at the end is not
// doubled.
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
        // Unlike the position from FindArgPlaceholder, ArgPos counts from 0, and it points inside
        // the quotes. In /b -a "U" -z it is 7 and ArgLen is 1.
        EXPECT_EQ(r.Text.substr(r.ArgPos, r.ArgLen), "U") << c.command;
    }
}

// Double quotes join blanks into an argument and may begin or end in the middle of one. Inside
// them a backslash escapes only a quote, a dollar sign, a backtick or another backslash, so \n
// keeps both characters. Outside them backslashes are ordinary, as single quotes are everywhere.
// An unclosed quote runs to the end of the line.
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
}

// Two layers of escapes are undone in order: first those of the desktop entry's string, then those
// of the quoted argument. Four backslashes in the file become two and then one. This is also why
// \s splits -x from %u: it is already a blank when the command is divided.
TEST(ExecArguments, FieldCodesAndEscapes) {
    const struct {
        const char* exec; // as the desktop entry holds it
        Args argv;        // for the address "A"
    } cases[] = {
        {"b %u", {"b", "A"}},
        {"b %U", {"b", "A"}},
        {"b %f", {"b", "A"}},
        {"b %F", {"b", "A"}},
        {"b \"%u\"", {"b", "A"}},
        {"b %i %c %k x", {"b", "x", "A"}},
        {"b 100%%", {"b", "100%", "A"}},
        {"b %", {"b", "A"}},
        {"b %%u", {"b", "%u", "A"}},
        {"b --url=%u", {"b", "--url=A"}},
        {"b %u x %f", {"b", "A", "x"}}, // one address, whatever the codes ask
        {"b %U %u", {"b", "A"}},
        {"b \"\" %u", {"b", "", "A"}},
        {"b -x\\s%u", {"b", "-x", "A"}},
        {"\"/o p/b\" %u", {"/o p/b", "A"}},
        {R"(b "a\\\\b" %u)", {"b", R"(a\b)", "A"}},
        {R"(b "say \\"hi\\"" %u)", {"b", R"(say "hi")", "A"}},
        {"b\\tx\\ny %u", {"b", "x", "y", "A"}},
        {"100%%b %u", {"100%b", "A"}},
        {"%u", {"%u", "A"}}, // the program is never the address
        {"", {}},
    };
    // The address appears once: at the first code that takes it, or at the end when there is none.
    // So b %u x %f gives b, A, x, and b %%u gives b, a literal %u, and A. An empty Exec stays
    // empty and does not turn the address into a program.
    for (const auto& c : cases)
        EXPECT_EQ(ExecArguments(ParseExec(c.exec), "A"), c.argv) << c.exec;
}

// The command is split before the address is put in, so nothing in the address is parsed again.
// One that reads %u %U %% arrives unexpanded, and an empty address still makes an empty argument.
TEST(ExecArguments, AddressIsOneArgument) {
    const std::string addresses[] = {
        "http://x/a b", "\"q\" 'r'", "$(touch x) `y` $HOME", "a;b|c&d>e", "l1\nl2\tt",
        "-rf", "--help", "%u %U %%", "A B\\\" ;", "\\\\", "",
    };
    for (const auto& a : addresses) {
        EXPECT_EQ(ExecArguments(ParseExec("/b %u c"), a), (Args{"/b", a, "c"})) << a;
        EXPECT_EQ(ExecArguments(ParseExec("/b \"%u\""), a), (Args{"/b", a})) << a;
        EXPECT_EQ(ExecArguments(ParseExec("/b --url=%u"), a), (Args{"/b", "--url=" + a})) << a;
        EXPECT_EQ(ExecArguments(ParseExec("/b"), a), (Args{"/b", a})) << a;
    }
}

// The script records only what follows its own name, so the expected lists leave out the program.
// The case ending in \s shows that a trailing blank does not add an empty argument.
TEST_F(BrowserLaunch, PlaceholderCasesReachTheProgram) {
    const std::string url = "http://example.org/";
    const struct {
        std::string exec;
        Args args;
    } cases[] = {
        {"\"" + script + "\" -a \"%u\"", {"-a", url}},
        {script + " -a %u", {"-a", url}},
        {script + " %u \"%u\"", {url}},
        {script + " %u x %u", {url, "x"}},
        {script + " -a", {"-a", url}},
        {script + " -a\\s", {"-a", url}},
        {script + " %i 100%% %U", {"100%", url}},
        // No length limit on the command.
        {script + " " + std::string(300, 'x'), {std::string(300, 'x'), url}},
    };
    for (const auto& c : cases) {
        Handler(c.exec);
        ASSERT_TRUE(RunRegisteredCommand("x-scheme-handler/http", url)) << c.exec;
        EXPECT_EQ(Recorded(), c.args) << c.exec;
    }
}

TEST_F(BrowserLaunch, AddressIsOneArgumentAndNothingElseRuns) {
    // The first address would create the files semi, dollar and tick if a shell ever interpreted
    // it, and it also holds quotes and placeholders. The second begins like an option and contains
    // a newline and a tab.
    const std::string urls[] = {
        "http://example.org/a b?q=\"x\"&r='y';touch " + tree.Path("semi") + ";$(touch " +
            tree.Path("dollar") + ")`touch " + tree.Path("tick") + "` \\\" %1 %u end",
        "-flag-like\nsecond line\ttab",
    };
    for (const auto& url : urls)
        for (const std::string& exec : {script + " \"%u\"", script + " %u", script}) {
            Handler(exec);
            ASSERT_TRUE(OpenURLInBrowser(url)) << exec;
            const auto args = Recorded();
            ASSERT_TRUE(args) << exec;
            EXPECT_EQ(args->back(), url) << exec;
            // One argument in total shows that the address was neither split nor accompanied by
            // another, whether the command quotes its code, leaves it bare or has none.
            EXPECT_EQ(args->size(), 1u) << exec;
        }
    for (const char* marker : {"semi", "dollar", "tick"})
        EXPECT_NE(::access(tree.Path(marker).c_str(), F_OK), 0) << marker;
}

TEST_F(BrowserLaunch, ProgramIsFoundThroughPath) {
    const char* oldPath = std::getenv("PATH");
    // The old path is kept behind the test's folder because the script itself still needs mv.
    Set("PATH", tree.Path("bin") + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
    Handler("record-args %u");
    ASSERT_TRUE(RunRegisteredCommand("x-scheme-handler/http", "u"));
    EXPECT_EQ(Recorded(), Args{"u"});
}

TEST_F(BrowserLaunch, NothingStartsWithoutAUsableHandler) {
    // No mimeapps.list at all.
    EXPECT_FALSE(DefaultHandler("x-scheme-handler/http"));
    // Neither call may fall back to some other way of opening the address when no handler is
    // found.
    EXPECT_FALSE(RunRegisteredCommand("x-scheme-handler/http", "u"));
    EXPECT_FALSE(OpenURLInBrowser("u"));

    // An empty Exec ends the search, though another handler is associated.
    Entry("data", "empty.desktop", "Exec=\n");
    Entry("data", "recorder.desktop", "Exec=" + script + " %u\n");
    Write(tree.Path("config/mimeapps.list"),
          "[Default Applications]\nx-scheme-handler/http=empty.desktop\n"
          "[Added Associations]\nx-scheme-handler/http=recorder.desktop;\n");
    EXPECT_FALSE(RunRegisteredCommand("x-scheme-handler/http", "u"));

    // Types that no list names, a program that does not exist.
    Handler(script + " %u");
    EXPECT_FALSE(RunRegisteredCommand("x-scheme-handler/https", "u"));
    EXPECT_FALSE(RunRegisteredCommand("", "u"));
    // This type contains the text of the line in the list. It must not match merely because the
    // line begins that way.
    EXPECT_FALSE(RunRegisteredCommand("x-scheme-handler/http=recorder.desktop", "u"));
    // The explicit length keeps the NUL inside the string: nine characters before it, the NUL
    // itself and two after it make 12.
    EXPECT_FALSE(OpenURLInBrowser(std::string("http://a/\0;b", 12))); // no shorter address either
    Handler(tree.Path("bin/missing") + " %u");
    EXPECT_FALSE(RunRegisteredCommand("x-scheme-handler/http", "u"));
    Handler(tree.Path("args-not-a-program") + " %u");
    // The file exists but has no execute permission, so this is a different failure from the
    // missing program above.
    Write(tree.Path("args-not-a-program"), "text\n");
    EXPECT_FALSE(RunRegisteredCommand("x-scheme-handler/http", "u"));

    // One check covers all the calls above, since a record left by any of them would still be
    // there. The wait gives a script started by mistake time to show itself.
    EXPECT_FALSE(Recorded(std::chrono::milliseconds(300)));
}

TEST_F(BrowserLaunch, HandlerIsFoundAsTheDesktopSpecifies) {
    const std::string http = "\nMimeType=text/html;x-scheme-handler/http;\n";
    // These entries name no MimeType, so they can be found only through a list. They stay in place
    // for the whole table without spoiling the cases that expect no handler.
    Entry("data", "a.desktop", "Exec=" + script + " a %u\n");
    Entry("data-sys", "b.desktop", "Exec=" + script + " b %u\n");
    // Has the same id as the entry in the user's folder, which comes first and must hide it.
    Entry("data-sys", "a.desktop", "Exec=shadowed %u\n");
    Entry("data", "hidden.desktop", "Hidden=true\nExec=" + script + " %u\n");
    Entry("data", "escaped.desktop", "Exec = " + script + "\\s\\\\x %u\n");
    const std::string type = "x-scheme-handler/http";
    const std::string defaultIs = "[Default Applications]\nx-scheme-handler/http=";
    const std::string added = "[Added Associations]\nx-scheme-handler/http=";
    const std::string removed = "[Removed Associations]\nx-scheme-handler/http=";
    const std::string cache = "[MIME Cache]\nx-scheme-handler/http=";
    // A whole entry including its header, for the cases that write their files directly. It ends
    // in a newline so that TryExec or MimeType lines can be appended.
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=" + script + " %u\n";
    // Each case is a set of files and the id that must win. In the stale cache case, gone.desktop
    // is not installed and plain.desktop does not claim the type, so the search goes on to the
    // entries themselves and finds vendor/web.desktop, whose id is vendor-web.desktop.
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        // The value of XDG_CURRENT_DESKTOP, a list separated by colons. With X-Foo:KDE there is no
        // list for the first name, so the second one's is used, and its file name is in lower
        // case.
        const char* desktop;
        const char* id; // "" when none is found
    } cases[] = {
        {"the user's list first",
         {{"config/mimeapps.list", defaultIs + "a.desktop\n"},
          {"config-sys/mimeapps.list", defaultIs + "b.desktop\n"}},
         "", "a.desktop"},
        {"missing and hidden entries are passed over",
         {{"config/mimeapps.list", defaultIs + "none.desktop;hidden.desktop;b.desktop\n"}},
         "", "b.desktop"},
        {"the desktop's own list before the common one",
         {{"config/mimeapps.list", defaultIs + "a.desktop\n"},
          {"config/kde-mimeapps.list", defaultIs + "b.desktop\n"}},
         "X-Foo:KDE", "b.desktop"},
        {"the lists in the data folders",
         {{"data-sys/applications/mimeapps.list", defaultIs + "b.desktop\n"}}, "", "b.desktop"},
        {"added associations when no default is installed",
         {{"config/mimeapps.list", defaultIs + "none.desktop\n" + added + "a.desktop;\n"}}, "",
         "a.desktop"},
        {"other groups and types are not read",
         {{"config/mimeapps.list", "[Other]\nx-scheme-handler/http=a.desktop\n"
                                   "[Default Applications]\nx-scheme-handler/https=a.desktop\n"}},
         "", ""},
        {"no desktop id reaches outside the applications folders",
         {{"config/mimeapps.list", defaultIs + "../applications/a.desktop\n"},
          {"data/applications/sub/x.desktop", entry},
          {"config-sys/mimeapps.list", defaultIs + "..-applications-a.desktop;sub-..-a.desktop\n"}},
         "", ""},
        {"an entry whose TryExec or Exec program is not installed is passed over",
         {{"config/mimeapps.list", defaultIs + "tryexec.desktop;noprog.desktop;good.desktop\n"},
          {"data/applications/tryexec.desktop", entry + "TryExec=quorvix-no-such-program\n"},
          {"data/applications/noprog.desktop",
           "[Desktop Entry]\nExec=" + tree.Path("bin/missing") + " %u\n"},
          {"data/applications/good.desktop", entry + "TryExec=" + script + "\n"}},
         "", "good.desktop"},
        {"a default in a subfolder of an applications folder",
         {{"config/mimeapps.list", defaultIs + "vendor-app.desktop\n"},
          {"data-sys/applications/vendor/app.desktop", entry}},
         "", "vendor-app.desktop"},
        {"without a default: mimeinfo.cache names the handler",
         {{"data-sys/applications/mimeinfo.cache", cache + "zweb.desktop;\n"},
          {"data-sys/applications/aweb.desktop", entry + http},
          {"data-sys/applications/zweb.desktop", entry + http}},
         "", "zweb.desktop"},
        {"a stale cache: the folders' own entries",
         {{"data-sys/applications/mimeinfo.cache", cache + "gone.desktop;plain.desktop;\n"},
          {"data-sys/applications/plain.desktop", entry},
          {"data-sys/applications/vendor/web.desktop", entry + http}},
         "", "vendor-web.desktop"},
        {"a removed association is not chosen",
         {{"config/mimeapps.list", removed + "aweb.desktop;\n"},
          {"data-sys/applications/aweb.desktop", entry + http},
          {"data-sys/applications/zweb.desktop", entry + http}},
         "", "zweb.desktop"},
        {"a removal in a data folder's list reaches that folder's entries",
         {{"data-sys/applications/mimeapps.list", removed + "web.desktop;\n"},
          {"data-sys/applications/web.desktop", entry + http}},
         "", ""},
        {"but not the entries of a folder before it",
         {{"data-sys/applications/mimeapps.list", removed + "web.desktop;\n"},
          {"data/applications/web.desktop", entry + http}},
         "", "web.desktop"},
        {"a higher list's addition outweighs a lower list's removal",
         {{"config/mimeapps.list", added + "plain.desktop;\n"},
          {"config-sys/mimeapps.list", removed + "plain.desktop;\n"},
          {"data-sys/applications/plain.desktop", entry}},
         "", "plain.desktop"},
        {"and a higher list's removal a lower list's addition",
         {{"config/mimeapps.list", removed + "web.desktop;\n"},
          {"config-sys/mimeapps.list", added + "web.desktop;\n"},
          {"data-sys/applications/web.desktop", entry + http}},
         "", ""},
        {"a removal does not undo a default",
         {{"config/mimeapps.list", defaultIs + "a.desktop\n" + removed + "a.desktop;\n"}}, "",
         "a.desktop"},
        {"a hidden entry shadows the same id in later folders",
         {{"data/applications/web.desktop", "[Desktop Entry]\nHidden=true\n"},
          {"data-sys/applications/mimeinfo.cache", cache + "web.desktop;\n"},
          {"data-sys/applications/web.desktop", entry + http}},
         "", ""},
        {"a desktop-specific list sets defaults only",
         {{"config/kde-mimeapps.list", added + "a.desktop;\n"}}, "KDE", ""},
    };
    for (const auto& c : cases) {
        for (const auto& [path, text] : c.files) {
            const std::string full = tree.Path(path);
            // Some cases put entries into subfolders that SetUp does not create.
            std::filesystem::create_directories(std::filesystem::path(full).parent_path());
            Write(full, text);
        }
        Set("XDG_CURRENT_DESKTOP", c.desktop);
        const auto handler = DefaultHandler(type);
        EXPECT_EQ(handler ? handler->DesktopId : "", c.id) << c.what;
        // Removing the files again keeps one case's lists and entries from deciding the next. The
        // folders may stay, since empty ones offer no handler.
        for (const auto& [path, text] : c.files) ::unlink(tree.Path(path).c_str());
    }

    Write(tree.Path("config/mimeapps.list"), defaultIs + "escaped.desktop\n");
    const auto escaped = DefaultHandler(type);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->File, tree.Path("data/applications/escaped.desktop"));
    // In the file the command continues with \s\\x. The first escape becomes a blank that
    // separates the arguments, the second a single backslash. The address code is still
    // unexpanded, because the lookup does not know the address.
    EXPECT_EQ(escaped->Exec, (Args{script, "\\x", "%u"}));
}

// A program that claims a type itself (as the window claims folders) passes
// over its own entries: by id, and any entry whose command is this program,
// wherever it stands; the next handler is found as if they were not there.
TEST_F(BrowserLaunch, OwnEntriesArePassedOver) {
    const std::string type = "inode/directory";
    // The running test binary is what RunsThisProgram has to recognise as this program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    tree.Dir("self-bin");
    // The link gives the binary a second name on the PATH, so linked.desktop is recognised only if
    // the bare name is searched for and the link is followed.
    ASSERT_EQ(::symlink(self.c_str(), tree.Path("self-bin/myself").c_str()), 0);
    const char* oldPath = std::getenv("PATH");
    Set("PATH", tree.Path("self-bin") + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
    // Begins with a newline because it is appended directly to an Exec line.
    const std::string folders = "\nMimeType=inode/directory;\n";
    Entry("data", "own.desktop", "Exec=" + script + " %f" + folders);
    Entry("data", "copy.desktop", "Exec=\"" + self + "\" %f" + folders);
    Entry("data", "linked.desktop", "Exec=myself %U" + folders);
    Entry("data", "files.desktop", "Exec=" + script + " %U" + folders);
    // Returning true skips an entry. own.desktop runs the recording script, so only its id gives
    // it away; copy.desktop and linked.desktop are caught only by the program they run.
    const TPassOver own = [](const TDesktopHandler& h) {
        return h.DesktopId == "own.desktop" || RunsThisProgram(h);
    };
    const std::string defaultIs = "[Default Applications]\ninode/directory=";
    const struct {
        const char* what;
        std::string list;
        const char* id; // "" when none is found
    } cases[] = {
        {"own id as the default", defaultIs + "own.desktop\n", "files.desktop"},
        {"this program under another id, then the next default",
         defaultIs + "copy.desktop;linked.desktop;files.desktop\n", "files.desktop"},
        {"no default: the associated entries but ours", "", "files.desktop"},
    };
    for (const auto& c : cases) {
        Write(tree.Path("config/mimeapps.list"), c.list);
        const auto handler = DefaultHandler(type, own);
        EXPECT_EQ(handler ? handler->DesktopId : "", c.id) << c.what;
    }
    // Without the filter the same two entries are accepted as defaults, so it was the filter that
    // skipped them above and not some fault in the entries.
    for (const char* id : {"copy.desktop", "linked.desktop"}) {
        Write(tree.Path("config/mimeapps.list"), defaultIs + id + "\n");
        const auto handler = DefaultHandler(type);
        ASSERT_TRUE(handler) << id;
        EXPECT_TRUE(RunsThisProgram(*handler)) << id;
    }
    Write(tree.Path("config/mimeapps.list"), defaultIs + "files.desktop\n");
    EXPECT_FALSE(RunsThisProgram(*DefaultHandler(type)));

    // Nothing but our own: nothing starts.
    ::unlink(tree.Path("data/applications/files.desktop").c_str());
    Write(tree.Path("config/mimeapps.list"), defaultIs + "own.desktop\n");
    EXPECT_FALSE(RunRegisteredCommand(type, tree.Root(), own));
    EXPECT_FALSE(Recorded(std::chrono::milliseconds(300)));
    // The same call without the filter starts own.desktop, which shows that the refusal before it
    // came from the filter alone.
    ASSERT_TRUE(RunRegisteredCommand(type, tree.Root()));
    EXPECT_EQ(Recorded(), Args{tree.Root()});
}

// Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
TEST_F(BrowserLaunch, ReadsNoFifoAndNoHugeFile) {
    // Neither may hang the lookup nor be taken for configuration.
    ASSERT_EQ(::mkfifo(tree.Path("config/mimeapps.list").c_str(), 0644), 0);
    // The padding is 2 << 20 = 2,097,152 bytes and comes after valid Exec and MimeType lines.
    // Reading only the beginning of the file would find a usable handler, so the entry has to be
    // refused as a whole.
    Entry("data", "big.desktop", "Exec=" + script + " %u\nMimeType=x-scheme-handler/http\n" +
                                     "X-Pad=" + std::string(2 << 20, 'p') + "\n");
    EXPECT_FALSE(DefaultHandler("x-scheme-handler/http"));
}

TEST_F(BrowserLaunch, LeavesNoZombieAndOtherChildrenAlone) {
    const pid_t other = ::fork();
    // Leaves the child at once with a recognisable status; a normal exit would run the test
    // program's exit handlers a second time.
    if (other == 0) ::_exit(7);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(StartProgram({script, "z"}));
    EXPECT_EQ(Recorded(), Args{"z"});
    int status = 0;
    // Fails if StartProgram had waited for just any child, because the status of this one would
    // already have been collected.
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // The started program was never this process's child.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    // ECHILD means that no child is left, neither running nor waiting to be collected. A started
    // program still attached to this process would give 0 or its process id instead.
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartProgram, FailsForWhatCannotRun) {
    TempTree tree;
    Write(tree.Path("plain"), "x");
    tree.Dir("folder");
    // The failure has to be reported to the caller even when it only shows at the attempt to run
    // the file. The strings with an embedded NUL must be refused whole: cut at the NUL, the first
    // would be /bin/sh and would start.
    for (const Args& args : {Args{}, Args{""}, Args{tree.Path("missing")}, Args{tree.Path("plain")},
                             Args{tree.Path("folder")}, Args{"quorvix-no-such-program-anywhere"},
                             Args{std::string("/bin/sh\0x", 9)},
                             Args{"/bin/sh", std::string("-c\0true", 8)}})
        EXPECT_FALSE(StartProgram(args)) << (args.empty() ? "(none)" : args[0]);
}
