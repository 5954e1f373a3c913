// quorvix-scan as a user and a script meet it: exit statuses, the report,
// the JSON form, and Ctrl-C.
#include "../core/Sanitizers.h"
#include "../core/TempTree.h"
#include "app/ScanReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Launch fills this in. An exit status of 130 and a death by SIGINT both read as 130, so a test
// cannot tell the two apart by status alone. out stays empty when standard output was redirected
// or closed, and err holds what the terminal received when standard error was one.
struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

// The setters change the object they are called on and return it, so a chain such as
// With().Stdout("-") builds the options within one expression. The reference they return dies with
// the temporary at the end of that expression, so a result kept for later has to be copied into a
// value.
struct LaunchOptions {
    // Zero sends nothing. Otherwise Launch waits about a second for the handler to appear and then
    // sends the signal once, whether it appeared or not.
    int signal = 0; // sent once the tool catches it (SIGINT: Ctrl-C)
    int ignoredSignal = 0; // inherited ignored, and sent again and again until the end
    bool unprivileged = false; // without the capabilities that bypass file permissions
    std::string stdoutPath;    // instead of a file of the test; "-" for closed
    std::string stdinPath;     // standard input from this file
    std::string cwd;           // the working folder, when not this process's
    // Zero leaves the inherited limit in place.
    rlim_t addressLimit = 0;   // as ulimit -v, in bytes
    bool stderrTerminal = false;
    // A pair replaces the inherited variable of the same name. "LC_ALL=" therefore passes the
    // variable on as empty, which is not the same as leaving it out.
    std::vector<std::string> env; // NAME=value pairs that replace the inherited ones
    // Passed to execve as it stands, with no search of PATH and after the change to cwd, so a
    // relative path would be looked up in the new folder. With ignoredSignal it is also compared
    // with the link /proc/PID/exe, which holds an absolute path with links resolved.
    std::string program = QUORVIX_SCAN_PATH;

    LaunchOptions& Interrupt() { return signal = SIGINT, *this; }
    LaunchOptions& Signal(int number) { return signal = number, *this; }
    LaunchOptions& Ignore(int number) { return ignoredSignal = number, *this; }
    LaunchOptions& Unprivileged() { return unprivileged = true, *this; }
    LaunchOptions& Stdout(std::string path) { return stdoutPath = std::move(path), *this; }
    LaunchOptions& Stdin(std::string path) { return stdinPath = std::move(path), *this; }
    LaunchOptions& Cwd(std::string path) { return cwd = std::move(path), *this; }
    LaunchOptions& AddressLimit(rlim_t bytes) { return addressLimit = bytes, *this; }
    LaunchOptions& StderrTerminal() { return stderrTerminal = true, *this; }
    // Calls add up, where the other setters overwrite their one value. A test that needs several
    // variables calls this once for each.
    LaunchOptions& Env(std::string nameValue) { return env.push_back(std::move(nameValue)), *this; }
    LaunchOptions& Program(std::string path) { return program = std::move(path), *this; }
};

// Gives a chain of setters something to start from, since they are members and need an object.
LaunchOptions With() {
    return {};
}

// Tells from /proc whether the process has installed a handler for the signal. SigCgt is a
// hexadecimal mask with signal n at bit n - 1: SIGINT (2) is 0x2 and SIGTERM (15) is 0x4000.
bool SignalCaught(pid_t pid, int signal) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    // The status file could not be read or has no such line, as when the process is gone; to the
    // caller that is the same as no handler yet.
    return false;
}

// Runs the program to its end and returns what it left behind. Output goes to files rather than
// pipes, so the program cannot block on a full pipe while this function sends signals or waits.
// Whatever allocates memory is prepared before the fork, because the child may use only
// async-signal-safe calls.
Outcome Launch(std::vector<std::string> args, const LaunchOptions& how = {}) {
    // The program's path becomes argv[0], which execve below also uses as the file to run. args is
    // taken by value for this, and because argv needs writable characters.
    args.insert(args.begin(), how.program);
    TempTree files;
    const std::string outPath = how.stdoutPath.empty() ? files.Path("out") : how.stdoutPath;
    const std::string errPath = files.Path("err");
    // These pointers go into the strings of args, so args must not change from here on. The
    // closing null marks the end for execve.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's environment is the inherited one without the names that how.env sets, followed
    // by how.env. Dropping the old entry matters: with two entries of one name, getenv would find
    // the first, which is the inherited one.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        // Names are compared up to the '=', so "LC_ALL=" replaces LC_ALL=C but leaves LC_COLLATE
        // alone.
        for (const auto& n : how.env)
            replaced = replaced || v.substr(0, v.find('=')) == n.substr(0, n.find('='));
        if (!replaced) envText.push_back(v);
    }
    envText.insert(envText.end(), how.env.begin(), how.env.end());
    // Built once envText is complete, since a vector that grows moves its strings and would leave
    // earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // A given path is opened as it is, never made.
    const int out = how.stdoutPath == "-"    ? -1
                    : how.stdoutPath.empty() ? ::open(outPath.c_str(), O_WRONLY | O_CREAT, 0644)
                                             : ::open(outPath.c_str(), O_WRONLY);
    // Made even when standard error is to be a terminal; the descriptor is then swapped for the
    // slave side below, and this file stays empty.
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT, 0644);
    // Without a path the child keeps this process's standard input.
    const int input = how.stdinPath.empty() ? -1 : ::open(how.stdinPath.c_str(), O_RDONLY);
    int master = -1, slave = -1;
    if (how.stderrTerminal) {
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::close(err);
        err = slave;
    }
    // From here the parent and the child hold their own copies of the descriptors opened above.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after fork in a threaded process.
        if (out >= 0)
            ::dup2(out, 1);
        else
            ::close(1);
        ::dup2(err, 2);
        if (input >= 0) ::dup2(input, 0);
        // A failed change of folder ends with 126 and a failed execve with 127. The tests expect
        // 0, 1, 2 or at least 128 from the program, so a broken launch does not pass for one of
        // its results.
        if (!how.cwd.empty() && ::chdir(how.cwd.c_str()) != 0) ::_exit(126);
        // An ignored signal stays ignored across execve, while handlers are reset. This is how a
        // shell's background job or nohup hands the setting on.
        if (how.ignoredSignal != 0) ::signal(how.ignoredSignal, SIG_IGN);
        // When the tests run as root, execve would grant these capabilities again and file modes
        // would not bind the program. Taking them out of the bounding set prevents that. For an
        // ordinary user the calls fail, which does no harm, as that user has no such capabilities
        // to lose.
        if (how.unprivileged) {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        // Set in the child just before execve, so that the limit holds for the program and leaves
        // the test process alone.
        if (how.addressLimit) {
            const rlimit limit{how.addressLimit, how.addressLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent gives up its copies. For a terminal this is essential: err is then the slave
    // side, and the read loop on the master ends only when no process holds the slave open.
    if (out >= 0) ::close(out);
    if (input >= 0) ::close(input);
    ::close(err);
    std::string terminal;
    // A signal sent before the handler exists would kill the program by default action. The status
    // would be the same 128 + n, but the "[interrupted]" message that the tests compare would be
    // missing. The wait is bounded at 5000 rounds of 200 microseconds, so a program without a
    // handler does not hang the test.
    if (how.signal != 0) {
        for (int i = 0; i < 5000 && !SignalCaught(pid, how.signal); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(pid, how.signal);
    }
    int raw = 0;
    // Set once waitpid has collected the process, so that the plain wait further down does not ask
    // for it a second time.
    bool ended = false;
    if (how.ignoredSignal != 0) {
        // Once the program runs (not this test's copy), send the signal again
        // and again until it ends.
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        char target[4096];
        // Between fork and execve the link still names the test's own executable. readlink writes
        // no terminating null, hence the comparison by length. After 5000 rounds the loop gives up
        // and the signals start anyway.
        for (int i = 0; i < 5000; ++i) {
            const ssize_t n = ::readlink(exe.c_str(), target, sizeof target);
            if (n > 0 &&
                std::string_view(target, static_cast<size_t>(n)) == std::string_view(how.program))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The signal goes out about every half millisecond, so it meets the program in each phase:
        // start, walk, report and the writing of files. kill runs only while the process is still
        // uncollected, so its number cannot have passed to another process.
        while (!ended) {
            ::kill(pid, how.ignoredSignal);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            ended = ::waitpid(pid, &raw, WNOHANG) == pid;
        }
    }
    // The terminal is drained before the process is waited for. A pseudo-terminal buffers only a
    // few kilobytes, so a program with more to say would block on its write while this side
    // blocked in waitpid.
    if (master >= 0) {
        char buf[4096];
        ssize_t n;
        // Ends with EIO once the program and every copy of the slave are gone.
        while ((n = ::read(master, buf, sizeof buf)) > 0)
            terminal.append(buf, static_cast<size_t>(n));
        ::close(master);
    }
    if (!ended) ::waitpid(pid, &raw, 0);
    Outcome o;
    // The shell's convention: a program killed by SIGTERM (15) gives 143, the same as one that
    // catches it and exits with 143.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // Only the test's own file is read back. A path such as /dev/full, or a closed output, leaves
    // out empty.
    if (how.stdoutPath.empty()) {
        std::ifstream in(outPath);
        o.out.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ifstream in(errPath);
    o.err.assign(std::istreambuf_iterator<char>(in), {});
    if (how.stderrTerminal) o.err = terminal;
    return o;
}

// An empty part is found in any text, so a table row with "" as its expected message checks
// nothing about that stream.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// The folders are big, small and the 25 empty ones, 27 in all, as the root is not counted; without
// options the report lists 20 of them. a.JPG and b.jpg fall under one extension: 2,000 + 1,000 of
// 4,000 is 75% in 2 files.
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
    EXPECT_NE(o.out.find(".jpg                             3,000   75%          2"), std::string::npos)
        << o.out;
    EXPECT_NE(Launch({"--all", t.Root()}).out.find("Folders: 27 of 27"), std::string::npos);
    EXPECT_NE(Launch({"--top", "1", t.Root()}).out.find("Folders: 1 of 27"), std::string::npos);
}

// The larger folder comes first although its name sorts after "a", which shows that size decides
// the order. Its name holds a byte that is not valid UTF-8 and a quote, both of which the JSON has
// to escape.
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

// The extension order is the user's collation, named as the C library reads
// the environment: LC_ALL, then LC_COLLATE, then LANG, empty ones passed over.
// Of two equally large records the size sort puts the later one first.
TEST(QuorvixScan, ExtensionOrderFollowsTheCollationLocale) {
    TempTree t;
    t.File("a.\xC3\xA4", 5); // ä: with a in most languages, after z in Swedish
    t.File("b.z", 5);
    // Both files have 5 bytes, so size cannot decide between their extensions and only the
    // collation is left to do so.
    const std::string umlaut = "{\"ext\": \".\xC3\xA4\"", z = "{\"ext\": \".z\"";
    // swedish tells whether Swedish order is expected. The rows with an empty LC_ALL show that a
    // set but empty variable is passed over: the second takes LC_COLLATE and ignores LANG, and the
    // fourth goes on to LANG.
    const struct {
        std::vector<std::string> env;
        bool swedish;
    } cases[] = {
        {{"LC_ALL=C.UTF-8"}, false},
        {{"LC_ALL=", "LC_COLLATE=sv_SE.UTF-8", "LANG=C.UTF-8"}, true},
        {{"LC_ALL=sv_SE.UTF-8", "LC_COLLATE=C"}, true},
        {{"LC_ALL=", "LC_COLLATE=", "LANG=sv_SE.UTF-8"}, true},
        {{"LC_ALL=", "LC_COLLATE=", "LANG=xx_YY.UTF-8"}, false}, // unknown: the root order
    };
    for (const auto& c : cases) {
        LaunchOptions how;
        for (const std::string& e : c.env)
            how.Env(e);
        const Outcome o = Launch({"--json", t.Root()}, how);
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_NE(o.out.find(umlaut), std::string::npos) << o.out;
        ASSERT_NE(o.out.find(z), std::string::npos) << o.out;
        // In Swedish the collation gives .z and then .ä, and as the later of two equal records
        // goes first, .ä is printed before .z. In the other locales .ä sorts before .z, and the
        // output is the other way round.
        EXPECT_EQ(o.out.find(umlaut) < o.out.find(z), c.swedish) << c.env.back() << "\n" << o.out;
    }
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
        {"del\x7f", "\"del\\u007f\""},
        {"surrogate\xED\xA0\x80.", "\"surrogate\\udced\\udca0\\udc80.\""},
        {"c1\xC2\x85", "\"c1\xC2\x85\""},
        {"rlo\xE2\x80\xAE" "exe", "\"rlo\xE2\x80\xAE" "exe\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(QuorvixScan, BadArgumentsAndFolders) {
    TempTree t;
    t.File("file", 1);
    // Status 2 stands for a command that could not be carried out as given. A path below a plain
    // file is reported as not a folder, and an empty argument is quoted as '' so that the message
    // still shows what was passed.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{t.Path("missing")}, 2, "No such file or directory"},
        {{t.Path("file")}, 2, "not a folder"},
        {{""}, 2, "cannot scan '': No such file or directory"},
        {{t.Path("file/x")}, 2, "not a folder"},
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch(c.args);
        EXPECT_EQ(o.status, c.status) << c.args[0];
        EXPECT_TRUE(Contains(o.err, c.message)) << c.args[0] << ": " << o.err;
        // The help and the version do belong on standard output, so emptiness is checked for the
        // failures alone.
        if (c.status == 2) {
            EXPECT_EQ(o.out, "") << c.args[0];
        }
    }
    EXPECT_NE(Launch({"--version"}).out.find("quorvix-scan 1.2.2.0"), std::string::npos);
    EXPECT_NE(Launch({"-v"}).out.find("quorvix-scan 1.2.2.0"), std::string::npos);
    EXPECT_NE(Launch({"--help"}).out.find("Usage: quorvix-scan"), std::string::npos);
    EXPECT_NE(Launch({"-h"}).out.find("Usage: quorvix-scan"), std::string::npos);
}

// Each fault of the command line is told with the usage hint; a fault of an
// option names the option as it was written.
TEST(QuorvixScan, OptionErrorsNameTheOptionAsWritten) {
    TempTree t;
    // Points worth knowing in these rows: an abbreviation is quoted as typed ('--js', not
    // '--json'); within a cluster such as -lz the letter at fault is named by itself as '-z';
    // after "--" the words are operands, so --json is the folder and --alll the extra one.
    // 99999999999999999999 is above the 64-bit maximum and must be refused, not wrapped. Rows
    // without a folder, or with a scan file that does not exist, show that the option's fault is
    // told first.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--top"}, "option '--top' requires an argument"},
        {{"-n"}, "option '-n' requires an argument"},
        {{"--top", "x", t.Root()}, "invalid number of folders: 'x'"},
        {{"--top=-1", t.Root()}, "invalid number of folders: '-1'"},
        {{"--top=99999999999999999999", t.Root()},
         "invalid number of folders: '99999999999999999999'"},
        {{"--threads=0", t.Root()}, "invalid number of threads: '0' (1 to 1024)"},
        {{"-j", "many", t.Root()}, "invalid number of threads: 'many' (1 to 1024)"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"-z", t.Root()}, "unrecognized option '-z'"},
        {{"--json", "--top=5", t.Root()},
         "--top applies to the text report; --json always writes every folder"},
        {{t.Root(), t.Root()}, "only one folder can be scanned (extra operand '" + t.Root() + "')"},
        {{t.Root(), "--", t.Root()},
         "only one folder can be scanned (extra operand '" + t.Root() + "')"},
        {{"-o"}, "option '-o' requires an argument"},
        {{"--output"}, "option '--output' requires an argument"},
        {{"-f", t.Path("x.json"), t.Root()}, "a scan file and a folder cannot both be given"},
        {{"-f", t.Path("x.json"), "-o", t.Path("y.json")},
         "--output writes the scan of a folder; it cannot be used with --file"},
        {{"-f", ""}, "the file name is empty"},
        {{"-o", "", t.Root()}, "the file name is empty"},
        {{"--json=1", t.Root()}, "option '--json' takes no value"},
        {{"--no-progress=x", t.Root()}, "option '--no-progress' takes no value"},
        {{"--all=yes", t.Root()}, "option '--all' takes no value"},
        {{"--count-links=1", t.Root()}, "option '--count-links' takes no value"},
        {{"--js=1", t.Root()}, "option '--js' takes no value"},
        {{"--help=now"}, "option '--help' takes no value"},
        {{"--t=3", t.Root()}, "option '--t' is ambiguous: it could be '--top' or '--threads'"},
        {{"--t", t.Root()}, "option '--t' is ambiguous: it could be '--top' or '--threads'"},
        {{"--bogus=1", t.Root()}, "unrecognized option '--bogus'"},
        {{"--", "--json", "--alll"}, "only one folder can be scanned (extra operand '--alll')"},
        {{"--alll", t.Root()}, "unrecognized option '--alll'"},
        {{"-lz", t.Root()}, "unrecognized option '-z'"},
        {{"--json", "-zl", t.Root()}, "unrecognized option '-z'"},
        {{"-al", "-n"}, "option '-n' requires an argument"},
        {{t.Root(), "--to"}, "option '--to' requires an argument"},
        {{"--=1", t.Root()}, "unrecognized option '--'"},
    };
    for (const auto& c : cases) {
        // Standard error is compared whole, so a second message or a changed hint fails the test
        // too.
        const Outcome o = Launch(c.args);
        EXPECT_EQ(o.status, 2) << c.args[0];
        EXPECT_EQ(o.err, "quorvix-scan: " + c.message +
                             "\nTry 'quorvix-scan --help' for more information.\n")
            << c.args[0];
        EXPECT_EQ(o.out, "") << c.args[0];
    }
    // A unique prefix is the option, with its value.
    EXPECT_TRUE(Contains(Launch({"--to=1", "--cou", t.Root()}).out, "Folders: 0 of 0"));
    // The tree is empty here, hence a total of 0.
    EXPECT_TRUE(Contains(Launch({"--js", t.Root()}).out, "\"total\": 0"));
}

// The tree has four folders, -x and e0 to e2, and one file of 5 bytes. Of --top and --all the
// later one wins: "--top=1 --all" lists 4 folders and "--all --top=1" lists 1. A value may be
// attached, as in -n3, or end a cluster, as in -lj1, and options may follow the folder.
TEST(QuorvixScan, OptionSpellings) {
    TempTree t;
    t.Dir("-x");
    t.File("-x/f", 5);
    for (int i = 0; i < 3; ++i)
        t.Dir("e" + std::to_string(i));
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"--top=1", t.Root()}, "Folders: 1 of 4"},
        {{"--top", "2", t.Root()}, "Folders: 2 of 4"},
        {{"-n", "2", t.Root()}, "Folders: 2 of 4"},
        {{"-n3", t.Root()}, "Folders: 3 of 4"},
        {{t.Root(), "-n", "1"}, "Folders: 1 of 4"},
        {{"-a", t.Root()}, "Folders: 4 of 4"},
        {{"--top=1", "--all", t.Root()}, "Folders: 4 of 4"},
        {{"--all", "--top=1", t.Root()}, "Folders: 1 of 4"},
        {{"-l", t.Root()}, "Total: 5"},
        {{"--count-links", t.Root()}, "Total: 5"},
        {{"-j", "1", t.Root()}, "Total: 5"},
        {{"--threads=3", t.Root()}, "Total: 5"},
        {{"--no-progress", t.Root()}, "Total: 5"},
        {{"-lj1", t.Root()}, "Total: 5"},
        {{"--json", "--all", t.Root()}, "\"total\": 5"},
        // After -- an argument that looks like an option is the folder.
        {{"--", t.Path("-x")}, "Total: 5"},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch(c.args);
        EXPECT_EQ(o.status, 0) << c.args[0] << ": " << o.err;
        EXPECT_TRUE(Contains(o.out, c.expected)) << c.args[0] << ": " << o.out;
    }
    // A relative folder that begins with a dash needs the --.
    EXPECT_EQ(Launch({"-x"}).status, 2);
}

TEST(QuorvixScan, UnreadableFoldersAreNamedAndTheReportStillWritten) {
    TempTree t;
    t.Dir("open");
    t.File("open/a.txt", 10);
    t.Dir("locked");
    t.File("locked/b.txt", 1000);
    t.Dir("open/deep");
    // The escape sequence in the name would clear a terminal if the message printed it raw.
    t.Dir("open/deep/shut\x1b[2J");
    ::chmod(t.Path("locked").c_str(), 0);
    ::chmod(t.Path("open/deep/shut\x1b[2J").c_str(), 0);
    // File modes do not bind root, so without this the folders would be readable when the tests
    // run as root.
    const LaunchOptions user = With().Unprivileged();
    for (const bool json : {false, true}) {
        const Outcome o = Launch(json ? std::vector<std::string>{"--json", t.Root()}
                                      : std::vector<std::string>{t.Root()},
                                 user);
        // Status 1 means that the report was written but is incomplete. The total is 10, because
        // the 1,000 bytes in locked were not seen.
        EXPECT_EQ(o.status, 1) << o.err;
        // The whole text is compared, so the order of the two messages counts as well. The escape
        // byte in the second path has become the four characters \x1b.
        EXPECT_EQ(o.err, "quorvix-scan: cannot read '" + t.Path("locked") +
                             "': Permission denied\n"
                             "quorvix-scan: cannot read '" +
                             t.Path("open/deep/shut\\x1b[2J") + "': Permission denied\n");
        EXPECT_TRUE(Contains(o.out, json ? "\"total\": 10" : "Total: 10  [")) << o.out;
    }
    // The root itself.
    const Outcome root = Launch({t.Path("locked")}, user);
    // An unreadable root is treated as an empty scan with status 1, unlike a missing one, which
    // gives status 2 and no report.
    EXPECT_EQ(root.status, 1);
    EXPECT_EQ(root.err,
              "quorvix-scan: cannot read '" + t.Path("locked") + "': Permission denied\n");
    EXPECT_TRUE(Contains(root.out, "Total: 0  [")) << root.out;
    // With every folder readable nothing is said and the status is 0.
    ::chmod(t.Path("locked").c_str(), 0755);
    ::chmod(t.Path("open/deep/shut\x1b[2J").c_str(), 0755);
    const Outcome readable = Launch({t.Root()}, user);
    EXPECT_EQ(readable.status, 0);
    EXPECT_EQ(readable.err, "");
    // With the locked file counted the total is 10 + 1,000.
    EXPECT_TRUE(Contains(readable.out, "Total: 1,010  [")) << readable.out;
}

TEST(TerminalText, EveryControlCharacterIsVisible) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"\xC3\xA4rger \xE2\x82\xAC", "\xC3\xA4rger \xE2\x82\xAC"},
        {"esc\x1b[31m", "esc\\x1b[31m"},
        {"nl\ncr\rtab\t", "nl\\x0acr\\x0dtab\\x09"},
        {"del\x7f", "del\\x7f"},
        {"csi\xC2\x9B"
         "2J",
         "csi\\u009b2J"},
        {"nel\xC2\x85", "nel\\u0085"},
        {"raw\x9b"
         "2J",
         "raw\\x9b2J"},
        {"raw\x80\x9f", "raw\\x80\\x9f"},
        {"bad\xff\xfe", "bad\\xff\\xfe"},
        {"cut\xC3", "cut\\xc3"},
        {"overlong\xC0\xAF", "overlong\\xc0\\xaf"},
        {"back\\slash\\x1b", "back\\\\slash\\\\x1b"},
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},
        {"report\xE2\x80\xAEtxt.exe", "report\\u202etxt.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d"},
        {"lrm\xE2\x80\x8Erlm\xE2\x80\x8F", "lrm\\u200erlm\\u200f"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        {"alm\xD8\x9C", "alm\\u061c"},
        {"zwj\xE2\x80\x8D\xE2\x80\xAF", "zwj\xE2\x80\x8D\xE2\x80\xAF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

TEST(QuorvixScan, NamesWithControlCharactersReachTheTerminalEscaped) {
    TempTree t;
    // One name for each way to upset a terminal: an ESC sequence, U+009B as valid UTF-8, the same
    // control as a raw byte, a newline, and a character that reverses the text after it.
    const std::string names[] = {"esc\x1b]0;title\x07",
                                 "csi\xC2\x9B"
                                 "2J",
                                 "raw\x9b"
                                 "2J",
                                 "new\nline",
                                 "report\xE2\x80\xAEtxt.exe"};
    for (const auto& n : names) {
        t.Dir(n);
        t.File(n + "/f.\x1b"
                   "x",
               1);
    }
    // Deliberately strict. A byte from 0x80 to 0x9f counts as a control unless 0xC2 stands before
    // it, and then the pair is caught at the 0xC2. Bytes inside longer valid characters, such as
    // the 0x80 of E2 80 AE, are flagged too, so this suits output whose names are otherwise plain
    // ASCII.
    const auto hasControl = [](const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            // char may be signed, and 0x9b would then be negative and fail the comparisons below.
            const auto b = static_cast<unsigned char>(text[i]);
            // A newline is allowed because it ends the report's own lines.
            if ((b < 0x20 && b != '\n') || b == 0x7f) return true;
            if (b >= 0x80 && b <= 0x9f &&
                (i == 0 || static_cast<unsigned char>(text[i - 1]) != 0xC2))
                return true;
            if (b == 0xC2 && i + 1 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                static_cast<unsigned char>(text[i + 1]) <= 0x9f)
                return true;
        }
        return false;
    };
    const Outcome text = Launch({"--all", t.Root()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_FALSE(hasControl(text.out)) << text.out;
    for (const auto& n : names)
        EXPECT_TRUE(Contains(text.out, TerminalText(t.Path(n)))) << n;
    // The report has one line per folder: a newline in a name starts none.
    EXPECT_TRUE(Contains(text.out, "Folders: 5 of 5"));
    // This would match if the name "new\nline" had been printed with its newline.
    EXPECT_FALSE(Contains(text.out, "\nline"));
    EXPECT_FALSE(Contains(text.out, "\xE2\x80\xAE")) << "a name that reverses the line";
    EXPECT_TRUE(Contains(text.out, "report\\u202etxt.exe")) << text.out;

    const Outcome json = Launch({"--json", t.Root()});
    ASSERT_EQ(json.status, 0) << json.err;
    for (const auto& n : names)
        EXPECT_TRUE(Contains(json.out, JsonString(t.Path(n)))) << n;

    // An argument echoed in a message.
    const Outcome bad = Launch({"\x1b[2J\xC2\x9B"
                                "0m\x9b"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(hasControl(bad.err.substr(0, bad.err.size() - 1))) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "'\\x1b[2J\\u009b0m\\x9b'")) << bad.err;
    const Outcome option = Launch({"--\x1b[2J"});
    EXPECT_EQ(option.status, 2);
    EXPECT_TRUE(Contains(option.err, "'--\\x1b[2J'")) << option.err;
}

// In some containers /dev/full is absent or an ordinary file, where a write would succeed and the
// tests that expect an error would mean nothing.
bool DevFullIsTheDevice() {
    struct stat st;
    return ::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(QuorvixScan, WriteErrorsAreReported) {
    if (!DevFullIsTheDevice()) GTEST_SKIP() << "/dev/full is not the full device here";
    TempTree t;
    t.File("f", 1);
    // "-" closes standard output, so the write fails for want of a descriptor instead of space.
    // The help and the version are included because a script may depend on their status as well.
    const struct {
        std::vector<std::string> args;
        std::string stdoutPath;
        const char* message;
    } cases[] = {
        {{t.Root()}, "/dev/full", "quorvix-scan: write error: No space left on device\n"},
        {{"--json", t.Root()}, "/dev/full", "quorvix-scan: write error: No space left on device\n"},
        {{"--version"}, "/dev/full", "quorvix-scan: write error: No space left on device\n"},
        {{"--help"}, "/dev/full", "quorvix-scan: write error: No space left on device\n"},
        {{t.Root()}, "-", "quorvix-scan: write error: Bad file descriptor\n"},
        {{"--version"}, "-", "quorvix-scan: write error: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch(c.args, With().Stdout(c.stdoutPath));
        // A write error gives 1, where a mistake in the command gives 2.
        EXPECT_EQ(o.status, 1) << c.args[0] << " > " << c.stdoutPath;
        EXPECT_EQ(o.err, c.message) << c.args[0] << " > " << c.stdoutPath;
    }
}

TEST(QuorvixScan, ProgressOnlyOnARealTerminal) {
    TempTree t;
    t.Dir("a");
    t.File("a/f", 1);
    // Progress needs standard error to be a terminal and TERM to name one that can redraw a line;
    // empty and "dumb" rule it out. Standard output is a file in these runs, so the report never
    // mixes with the progress text.
    const struct {
        std::vector<std::string> args;
        std::string term;
        bool progress;
    } cases[] = {
        {{t.Root()}, "TERM=xterm", true},
        {{"--no-progress", t.Root()}, "TERM=xterm", false},
        {{t.Root()}, "TERM=dumb", false},
        {{t.Root()}, "TERM=", false},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch(c.args, With().StderrTerminal().Env(c.term));
        EXPECT_EQ(o.status, 0) << c.term;
        EXPECT_EQ(Contains(o.err, "folders"), c.progress) << c.term << ": " << o.err;
        EXPECT_TRUE(Contains(o.out, "Total: 1  [")) << c.term;
    }
    // Not a terminal: a file of the test.
    EXPECT_EQ(Launch({t.Root()}, With().Env("TERM=xterm")).err, "");
}

TEST(QuorvixScan, CtrlCInsideOneLargeFolder) {
    TempTree t;
    // One folder, no sub-folder: only the checks between entries can stop it.
    for (int i = 0; i < 50000; ++i) {
        // Opened directly, as the files need no content: it is the number of entries that keeps
        // the walk inside this one folder while the signal arrives.
        const int fd = ::open(t.Path(std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // One thread leaves the signal no other place to be noticed than the loop over this folder's
    // entries.
    const Outcome o = Launch({"--threads=1", t.Root()}, With().Interrupt());
    EXPECT_EQ(o.status, 130) << o.out;
    EXPECT_EQ(o.out, "");
}

TEST(QuorvixScan, OutOfMemoryIsAMessage) {
    if (kSanitizerShadowMemory)
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit";
    TempTree t;
    t.Dir("e");
    // The smallest address space in which an empty folder scans.
    rlim_t base = 0;
    // The need differs between machines and builds, so it is measured: from 8 MiB in steps of 4 up
    // to 1024, taking the first limit under which the scan succeeds. mib << 20 turns MiB into
    // bytes.
    for (rlim_t mib = 8; mib <= 1024; mib += 4)
        if (Launch({"--threads=1", t.Path("e")}, With().AddressLimit(mib << 20)).status == 0) {
            base = mib << 20;
            break;
        }
    // Zero means that no limit up to 1 GiB was enough, and the real test would then have nothing
    // to build on.
    ASSERT_NE(base, 0u);
    // Far more records than 16 MiB more can hold.
    const std::string name(200, 'n');
    // 100,000 files with names of more than 200 characters: the names by themselves come to over
    // 20,000,000 bytes, against the 16,777,216 added to the limit. With the number the names still
    // stay below the usual maximum of 255 bytes.
    for (int d = 0; d < 10; ++d) {
        const std::string dir = "d" + std::to_string(d);
        t.Dir(dir);
        for (int i = 0; i < 10000; ++i) {
            const std::string file = t.Path(dir + "/" + name + std::to_string(i));
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    const Outcome o = Launch({"--threads=1", t.Root()}, With().AddressLimit(base + (16u << 20)));
    // The start of the output is enough for the failure message, since a wrongly successful report
    // could be very long.
    EXPECT_EQ(o.status, 1) << o.out.substr(0, 200);
    EXPECT_EQ(o.err, "quorvix-scan: out of memory\n");
}

// Three names of one file in three folders, one name of another.
TEST(QuorvixScan, HardLinksCountOnceUnlessCountLinks) {
    TempTree t;
    for (const char* d : {"x", "y", "z"})
        t.Dir(d);
    t.File("x/a.bin", 1000);
    ASSERT_EQ(::link(t.Path("x/a.bin").c_str(), t.Path("y/a.bin").c_str()), 0);
    ASSERT_EQ(::link(t.Path("x/a.bin").c_str(), t.Path("z/other.bin").c_str()), 0);
    t.File("x/b.bin", 100);
    // Counted once, the file of 1,000 bytes and the one of 100 make 1,100 in 2 files; with each
    // name counted it is 3 * 1,000 + 100 = 3,100 in 4 files. The names share the extension .bin,
    // so its row is the same whichever name is counted. The sizes of x, y and z would depend on
    // that choice and are not compared.
    const struct {
        std::vector<std::string> args;
        const char* total;
        const char* ext;
    } cases[] = {
        {{"--json", t.Root()},
         "\"total\": 1100",
         "{\"ext\": \".bin\", \"size\": 1100, \"files\": 2}"},
        {{"--json", "-j1", t.Root()},
         "\"total\": 1100",
         "{\"ext\": \".bin\", \"size\": 1100, \"files\": 2}"},
        {{"--json", "--count-links", t.Root()},
         "\"total\": 3100",
         "{\"ext\": \".bin\", \"size\": 3100, \"files\": 4}"},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(Contains(o.out, c.total)) << o.out;
        EXPECT_TRUE(Contains(o.out, c.ext)) << o.out;
    }
}

#ifdef QUORVIX_WINDOW_PATH
// The window program's own command line; --help and --version need no display.
TEST(QuorvixWindow, CommandLine) {
    // The messages are parts to be found, not whole texts, and "" leaves a stream unchecked. The
    // path /usr serves as a folder argument in rows that fail before anything is opened.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--version"}, 0, "quorvix 1.2.2.0\n", ""},
        {{"-v"}, 0, "quorvix 1.2.2.0\n", ""},
        {{"--help"}, 0, "Usage: quorvix [options] [FOLDER]", ""},
        {{"-h"}, 0, "--version", ""},
        {{"--bogus"}, 2, "", "quorvix: Unknown option 'bogus'."},
        {{"/usr", "/tmp"}, 2, "", "quorvix: only one folder can be opened"},
        {{"--open"}, 2, "", "quorvix: Missing value after '--open'."},
        {{"--open="}, 2, "", "quorvix: the scan file's name is empty"},
        {{"--open", "scan.json", "/usr"}, 2, "", "--open and a FOLDER cannot both be given"},
        {{"--help"}, 0, "--open <FILE>", ""},
    };
    for (const auto& c : cases)
        for (const char* platform : {"QT_QPA_PLATFORM=offscreen", "QT_QPA_PLATFORM=xcb"}) {
            // With xcb and no display, only what needs no window can succeed.
            const Outcome o = Launch(c.args, With()
                                                 .Program(QUORVIX_WINDOW_PATH)
                                                 .Env(platform)
                                                 .Env("DISPLAY=")
                                                 .Env("WAYLAND_DISPLAY="));
            // Reporting a usage error may need a window platform, which xcb lacks without a
            // display. Under xcb only the rows with status 0, the help and the version, are
            // therefore held to their results.
            if (c.status != 0 && std::string_view(platform).ends_with("xcb")) continue;
            EXPECT_EQ(o.status, c.status) << c.args[0] << " " << platform << ": " << o.err;
            EXPECT_TRUE(Contains(o.out, c.out)) << c.args[0] << ": " << o.out;
            EXPECT_TRUE(Contains(o.err, c.err)) << c.args[0] << ": " << o.err;
        }
    // As with the command-line tool, a version text that could not be written must not end in
    // success.
    if (DevFullIsTheDevice()) {
        EXPECT_EQ(
            Launch({"--version"}, With().Program(QUORVIX_WINDOW_PATH).Stdout("/dev/full")).status,
            1);
    }
}
#endif

namespace {

// lstat does not follow links, so a link whose target is missing still counts as existing. An
// lstat that fails for another reason reads as absent.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A tree with what a scan file must carry over: odd bytes in names, links,
// a pipe, a file with several names, an empty folder.
void MakeRoundTripTree(TempTree& t) {
    for (const char* d : {"src", "src/deep", "empty", "caf\xc3\xa9", "bad\xff"}) t.Dir(d);
    t.File("src/main.cpp", 1234);
    t.File("src/deep/notes.TXT", 99);
    t.File("caf\xc3\xa9/line\nbreak.md", 5);
    t.File("bad\xff/esc\x1b.bin", 70000);
    // 3 << 32 is 12,884,901,888 bytes, too large for 32 bits, so a size cut short anywhere on the
    // way to the file and back would show.
    t.File("big.iso", 3ll << 32);
    t.Link("src", "src-link");
    t.Fifo("pipe");
    // The second name lies in another folder than the first, so the file has to record that both
    // are one file for the reading side to count it once. ASSERT_EQ returns from this helper only,
    // not from the test that called it.
    ASSERT_EQ(::link(t.Path("src/main.cpp").c_str(), t.Path("src/deep/again.cpp").c_str()), 0);
}

} // namespace

// Writing a scan changes nothing in the report, and the file read back
// gives the report of the folder, byte for byte, however it is compressed.
TEST(QuorvixScan, ScanFileRoundTrip) {
    TempTree t;
    MakeRoundTripTree(t);
    // A tree of its own, so that the scan files do not appear in the folder being scanned and
    // change its report.
    TempTree files;
    // Four forms of the report: JSON, the full text, JSON with each link counted, and a cut list.
    // The options are given again when the file is read, so the file has to hold enough for each
    // of them.
    for (const std::vector<std::string>& report :
         {std::vector<std::string>{"--json"}, {"-a"}, {"--json", "-l"}, {"-n", "3"}}) {
        std::vector<std::string> live = report;
        live.push_back(t.Root());
        const Outcome expected = Launch(live);
        ASSERT_EQ(expected.status, 0) << expected.err;
        // The suffix chooses the compression when writing.
        for (const char* name : {"scan.json", "scan.json.gz", "scan.json.zst"}) {
            SCOPED_TRACE(report[0] + " " + name);
            const std::string file = files.Path(name);
            std::vector<std::string> writing = {"-o", file};
            writing.insert(writing.end(), live.begin(), live.end());
            const Outcome written = Launch(writing);
            EXPECT_EQ(written.status, 0) << written.err;
            // Standard output must still carry the report when the scan goes into a file.
            EXPECT_EQ(written.out, expected.out) << "writing the file changes the report";
            std::vector<std::string> reading = report;
            reading.insert(reading.end(), {"-f", file});
            const Outcome read = Launch(reading);
            EXPECT_EQ(read.status, 0) << read.err;
            EXPECT_EQ(read.out, expected.out);
        }
    }
    // On standard output the scan file is all there is.
    const Outcome piped = Launch({"-o", "-", t.Root()});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out.starts_with("[1,2,{\"progname\":\"quorvix\"")) << piped.out;
    EXPECT_TRUE(piped.out.ends_with("]\n"));
    std::ofstream(files.Path("piped.json"), std::ios::binary) << piped.out;
    // The captured bytes are saved and read as a scan file, which shows that nothing else was
    // mixed into them.
    EXPECT_EQ(Launch({"--json", "-f", files.Path("piped.json")}).out,
              Launch({"--json", t.Root()}).out);
}

// A scan file names the folder by its full path, with no trailing separator
// but the root's, however the folder was written.
TEST(QuorvixScan, ScanFileNamesTheFolderByItsFullPath) {
    TempTree t;
    t.Dir("sub");
    t.File("sub/f", 3);
    // The temporary folder may itself be reached through a link. The rows that use a relative
    // folder expect the resolved path, so the expectations are built on it from the start.
    char* real = ::realpath(t.Root().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root = real;
    std::free(real);
    // folder is given as a user might type it, from within cwd. With cwd "/" and root.substr(1)
    // the path is relative although it names the full way down.
    const struct {
        std::string cwd, folder, name;
    } cases[] = {
        {root, ".", root},
        {root, "./", root},
        {root, "sub", root + "/sub"},
        {root, "sub/", root + "/sub"},
        {root, "./sub/", root + "/sub"},
        {root + "/sub", ".", root + "/sub"},
        {"/", root.substr(1) + "/sub/", root + "/sub"},
        {"/", root + "/sub/", root + "/sub"},
        {root, root + "/sub", root + "/sub"},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch({"-o", "-", c.folder}, With().Cwd(c.cwd));
        EXPECT_EQ(o.status, 0) << c.cwd << " " << c.folder << ": " << o.err;
        // The root's entry opens the second line of the file. The newline before it and the comma
        // after the name make this an exact match, so a trailing separator in the name fails.
        EXPECT_TRUE(Contains(o.out, "\n[{\"name\":" + JsonString(c.name) + ","))
            << c.cwd << " " << c.folder << ": " << o.out.substr(0, 200);
    }
}

// A folder that could not be read is marked in the file and named again
// when the file is read; the rest of the scan is there.
TEST(QuorvixScan, ScanFileKeepsUnreadableFolders) {
    TempTree t;
    t.Dir("locked");
    t.File("locked/secret", 10);
    t.File("open.txt", 3);
    ::chmod(t.Path("locked").c_str(), 0);
    TempTree files;
    const std::string file = files.Path("scan.json");
    const Outcome live = Launch({"--json", "-o", file, t.Root()}, With().Unprivileged());
    ::chmod(t.Path("locked").c_str(), 0700);
    EXPECT_EQ(live.status, 1);
    // By now the folder is readable again, so the status 1 and the message can come only from the
    // mark in the file.
    const Outcome read = Launch({"--json", "-f", file});
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.out, live.out);
    EXPECT_TRUE(Contains(read.err, "cannot read '" + t.Path("locked") + "'")) << read.err;
    // The message has to name the scan file too, because the folder it speaks of was unreadable
    // when that file was made and not now.
    EXPECT_TRUE(Contains(read.err, file)) << read.err;
}

TEST(QuorvixScan, ScanFileErrors) {
    TempTree t;
    t.File("f", 1);
    TempTree files;
    std::ofstream(files.Path("truncated.json")) << "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a\",";
    std::ofstream(files.Path("not-json.json")) << "hello";
    std::ofstream(files.Path("version.json")) << "[2,0,{},[{\"name\":\"/r\"}]]";
    std::ofstream(files.Path("slash.json")) << "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"a/b\"}]]";
    // gzip data with its body damaged, under a name that does not say gzip.
    ASSERT_EQ(Launch({"-o", files.Path("good.json.gz"), t.Root()}).status, 0);
    std::ifstream packed(files.Path("good.json.gz"), std::ios::binary);
    std::string gz{std::istreambuf_iterator<char>(packed), {}};
    // Besides making sure that there is a body to damage, this keeps gz.size() - 10 below from
    // wrapping round.
    ASSERT_GT(gz.size(), 40u);
    // The start, with gzip's signature, and the last 10 bytes, which include its checksum and
    // length, stay intact. The data is thus still recognised as gzip, and the fault lies in the
    // compressed body. The exclusive or with a non-zero value changes every byte it touches.
    for (size_t i = 20; i < gz.size() - 10; i += 3) gz[i] = static_cast<char>(gz[i] ^ 0x5a);
    std::ofstream(files.Path("damaged.json"), std::ios::binary) << gz;
    // What the permissions forbid, for a user that they bind.
    std::ofstream(files.Path("locked.json")) << "[1,2,{},[{\"name\":\"/r\"}]]";
    ASSERT_EQ(::chmod(files.Path("locked.json").c_str(), 0), 0);
    t.Dir("read-only");
    ASSERT_EQ(::chmod(t.Path("read-only").c_str(), 0555), 0);
    // Faults in the content are told as file:line:column, while faults in opening or unpacking
    // follow the file's name directly. All of them give status 2 and no report.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-f", files.Path("truncated.json")}, 2, files.Path("truncated.json") + ":1:"},
        {{"-f", files.Path("not-json.json")}, 2, files.Path("not-json.json") + ":1:1:"},
        {{"-f", files.Path("version.json")}, 2, files.Path("version.json") + ":1:"},
        {{"-f", files.Path("slash.json")}, 2, files.Path("slash.json") + ":1:"},
        {{"-f", files.Path("damaged.json")}, 2, files.Path("damaged.json") + ": gzip data damaged at byte "},
        {{"-f", files.Path("missing.json")}, 2, files.Path("missing.json") + ": cannot open"},
        {{"-f", files.Path("locked.json")}, 2,
         files.Path("locked.json") + ": cannot open: Permission denied"},
        {{"-o", t.Path("read-only/x.json"), t.Root()}, 2,
         t.Path("read-only/x.json") + ": cannot create: Permission denied"},
        {{"--file=" + files.Path("missing.json")}, 2, "missing.json"},
        {{"-f", t.Root()}, 2, t.Root()},
        {{"-o", t.Path("nowhere/x.json"), t.Root()}, 2, t.Path("nowhere/x.json")},
        {{"-o", files.Path("y.json"), t.Path("missing")}, 2, "cannot scan"},
    };
    for (const auto& c : cases) {
        // Needed for the rows with locked.json and the read-only folder, which root could
        // otherwise open and write.
        const Outcome o = Launch(c.args, With().Unprivileged());
        EXPECT_EQ(o.status, c.status) << c.args[0] << " " << c.args.back() << ": " << o.err;
        EXPECT_TRUE(Contains(o.err, c.err)) << c.args.back() << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args.back();
    }
    ::chmod(t.Path("read-only").c_str(), 0755);
    // The folder in that row is missing, so the output must not be created before the folder
    // proves usable, or must be removed again.
    EXPECT_FALSE(FileExists(files.Path("y.json"))) << "no scan file is left for a scan not made";
    // Here the scan itself succeeds and the write fails, hence status 1. Cleaning up a partial
    // file must stop at devices: removing /dev/full would hurt the whole machine when run as root.
    if (DevFullIsTheDevice()) {
        const Outcome full = Launch({"-o", "/dev/full", t.Root()});
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(Contains(full.err, "/dev/full")) << full.err;
        EXPECT_TRUE(DevFullIsTheDevice()) << "a failed write removed the device it wrote to";
    }
}

// Ctrl-C, a kill and a closed terminal leave no scan file that could pass
// for a whole scan.
// Ctrl-C, a kill and a closed terminal end the scan alike: no report, no
// partial scan file, 128 + the signal. One that the shell left ignored (a
// background job's SIGINT, nohup's SIGHUP) stays ignored.
TEST(QuorvixScan, SignalsEndTheScanAsCtrlCDoes) {
    TempTree t;
    // Enough folders that the walk is still running when the signal comes.
    for (int i = 0; i < 200; ++i) {
        // 200 folders with 100 in each make 20,200 to walk.
        const std::string d = "d" + std::to_string(i);
        t.Dir(d);
        for (int j = 0; j < 100; ++j) t.Dir(d + "/" + std::to_string(j));
    }
    t.File("d7/f", 9);
    TempTree files;
    // The statuses are 128 plus the number: SIGINT 2, SIGTERM 15 and SIGHUP 1 give 130, 143 and
    // 129. The last three rows inherit the signal ignored and have to run to the end. The scan
    // file is tried plain and compressed, since unfinished output must go in both forms.
    const struct {
        int signal;
        bool ignored;
        const char* output; // the scan file, or none
        int status;
    } cases[] = {
        {SIGINT, false, nullptr, 130},
        {SIGTERM, false, nullptr, 143},
        {SIGHUP, false, nullptr, 129},
        {SIGINT, false, "scan.json", 130},
        {SIGTERM, false, "scan.json", 143},
        {SIGHUP, false, "scan.json", 129},
        {SIGINT, false, "scan.json.zst", 130},
        {SIGTERM, false, "scan.json.zst", 143},
        {SIGHUP, false, "scan.json.zst", 129},
        {SIGINT, true, nullptr, 0},
        {SIGHUP, true, "scan.json", 0},
        {SIGTERM, true, "scan.json.gz", 0},
    };
    for (const auto& c : cases) {
        const std::string file = c.output ? files.Path(c.output) : std::string();
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? " ignored " : " ") + file);
        std::vector<std::string> args = {t.Root()};
        if (c.output) args.insert(args.begin(), {"-o", file});
        const Outcome o =
            Launch(args, c.ignored ? With().Ignore(c.signal) : With().Signal(c.signal));
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.status != 0) {
            EXPECT_EQ(o.out, "");
            // The exact text also rules out error messages about the abandoned scan file.
            EXPECT_EQ(o.err, "[interrupted]\n");
            if (c.output) {
                EXPECT_FALSE(FileExists(file));
            }
            continue;
        }
        EXPECT_TRUE(Contains(o.out, "Total: 9  [")) << o.out;
        if (c.output) {
            // Reading the file back proves that it was finished, which its mere existence would
            // not.
            EXPECT_TRUE(Contains(Launch({"-f", file}).out, "Total: 9  ["));
            ::unlink(file.c_str());
        }
    }
}

namespace {

// Asks the shell, so the answer is the one that the std::system calls below will meet.
bool Installed(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Wraps text in single quotes for the shell. A quote inside has to close the string, add an
// escaped quote and open it again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The report's lines, sorted: folders of equal size may stand in any order
// when the writers listed them in different orders.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A line counts once its newline is found; text after the last newline is dropped.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// The files of ncdu and gdu give the report of the folder; ncdu reads ours
// and writes it back the same.
TEST(QuorvixScan, ScanFilesOfNcduAndGdu) {
    if (!Installed("ncdu") || !Installed("gdu")) GTEST_SKIP() << "ncdu or gdu is not installed";
    TempTree t;
    for (const char* d : {"docs", "docs/old", "media", "empty"}) t.Dir(d);
    t.File("docs/a.txt", 1000);
    t.File("docs/old/c.log", 77777);
    // 3 GiB, beyond what a signed 32-bit number holds.
    t.File("media/film.mkv", 3ll << 30);
    t.File("media/cover.jpg", 54321);
    t.File("top.bin", 4096);
    // Within one folder and one extension: which name counts cannot move a size.
    ASSERT_EQ(::link(t.Path("media/cover.jpg").c_str(), t.Path("media/again.jpg").c_str()), 0);
    t.Link("docs", "docs-link");
    TempTree files;
    const std::string ncdu = files.Path("ncdu.json"), gdu = files.Path("gdu.json"),
                      ours = files.Path("ours.json");
    // -0 keeps ncdu from drawing a screen and -x keeps it on one file system.
    ASSERT_EQ(std::system(("ncdu -0 -x -o " + Quoted(ncdu) + " " + Quoted(t.Root())).c_str()), 0);
    // HOME points into the temporary tree so that the settings of the user who runs the tests do
    // not reach gdu.
    ASSERT_EQ(std::system(("HOME=" + Quoted(files.Root()) + " gdu -n -p -x -o " + Quoted(gdu) +
                           " " + Quoted(t.Root()) + " >/dev/null")
                              .c_str()),
              0);
    const Outcome live = Launch({"--json", "-o", ours, t.Root()});
    ASSERT_EQ(live.status, 0) << live.err;
    // Our own file is in the list too, which ties the foreign files and ours to the same expected
    // report.
    for (const std::string& file : {ncdu, gdu, ours}) {
        const Outcome read = Launch({"--json", "-f", file});
        EXPECT_EQ(read.status, 0) << file << ": " << read.err;
        EXPECT_EQ(SortedLines(read.out), SortedLines(live.out)) << file;
    }
    // ncdu's export of our file, read back by us, is still the folder's report.
    const std::string again = files.Path("again.json");
    ASSERT_EQ(std::system(("ncdu -0 -f " + Quoted(ours) + " -o " + Quoted(again)).c_str()), 0);
    // Compared without sorting: ncdu keeps the order of the file it read, and that file is ours.
    EXPECT_EQ(Launch({"--json", "-f", again}).out, live.out);
    // gdu reads it too; it gives folders a size of their own, so only a file's is compared.
    const std::string listed = files.Path("gdu.txt");
    ASSERT_EQ(std::system(("HOME=" + Quoted(files.Root()) + " gdu -n -p -a --no-prefix -f " +
                           Quoted(ours) + " > " + Quoted(listed))
                              .c_str()),
              0);
    std::ifstream in(listed);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(Contains(text, "4096 top.bin")) << text;
    EXPECT_TRUE(Contains(text, "/media")) << text;
}

namespace {

// A file of real bytes, so that it takes disk space; at offset, so that the
// bytes before it are a hole.
void WriteData(const std::string& path, int64_t offset, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string bytes(size, 'q');
    // pwrite past the end leaves the bytes before offset unallocated. The fsync after it matters
    // because a file system may put off allocation until the data is written out, and the block
    // count would be too small until then.
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(size));
    ::fsync(fd);
    ::close(fd);
}

int64_t DiskBytes(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // st_blocks counts units of 512 bytes on Linux, whatever block size the file system uses.
    return static_cast<int64_t>(st.st_blocks) * 512;
}

// Real data, a hole of a GiB with a little data after it, an empty sparse
// file, and a file with two names.
void MakeDiskUseTree(TempTree& t) {
    // The folder sparse/empty holds a file that has a size but no blocks, so it is empty in disk
    // use only.
    for (const char* d : {"data", "sparse", "sparse/empty"}) t.Dir(d);
    WriteData(t.Path("data/full.bin"), 0, 20000);
    ASSERT_EQ(::link(t.Path("data/full.bin").c_str(), t.Path("data/again.bin").c_str()), 0);
    WriteData(t.Path("data/small.txt"), 0, 1);
    // The data starts at 1 GiB, so the apparent size is 1,073,746,824 bytes while the disk holds
    // little more than the 5,000 written.
    WriteData(t.Path("sparse/disk.img"), 1ll << 30, 5000);
    t.File("sparse/empty/hole.img", 100ll << 30);
}

} // namespace

// Disk use is what stat gives as blocks; a file with several names still
// counts once, unless every name counts.
TEST(QuorvixScan, DiskUsageCountsAllocatedBlocks) {
    TempTree t;
    MakeDiskUseTree(t);
    // Measured here rather than written down, because a file of 20,000 bytes takes a different
    // number of blocks on different file systems.
    const int64_t full = DiskBytes(t.Path("data/full.bin")),
                  small = DiskBytes(t.Path("data/small.txt")),
                  disk = DiskBytes(t.Path("sparse/disk.img"));
    ASSERT_GT(full, 0);
    // Without holes the disk use would equal the apparent size, and the test could not tell the
    // two modes apart.
    ASSERT_LT(disk, 1ll << 20) << "the file system keeps no holes";
    EXPECT_EQ(DiskBytes(t.Path("sparse/empty/hole.img")), 0);
    const auto folder = [&](const std::string& rel, int64_t size) {
        return "{\"path\": " + JsonString(t.Path(rel)) + ", \"size\": " + std::to_string(size) + "}";
    };
    // A folder's size includes its sub-folders: sparse equals disk because the file in
    // sparse/empty adds 0. The last row has no mode option and expects apparent sizes, where data
    // is 20,000 + 1, the file with two names counted once.
    const struct {
        std::vector<std::string> args;
        int64_t total;
        std::vector<std::string> parts;
    } cases[] = {
        {{"--disk-usage"},
         full + small + disk,
         {folder("data", full + small), folder("sparse", disk), folder("sparse/empty", 0)}},
        {{"--disk-usage", "-j1"}, full + small + disk, {folder("data", full + small)}},
        {{"--disk-usage", "--count-links"},
         2 * full + small + disk,
         {folder("data", 2 * full + small)}},
        {{}, 20000 + 1 + (1ll << 30) + 5000 + (100ll << 30), {folder("data", 20001)}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--json", t.Root()});
        const Outcome o = Launch(args);
        EXPECT_EQ(o.status, 0) << o.err;
        // The comma ends the number, so a larger total that begins with the same digits does not
        // match.
        EXPECT_TRUE(Contains(o.out, "\"total\": " + std::to_string(c.total) + ",")) << o.out;
        for (const auto& part : c.parts) EXPECT_TRUE(Contains(o.out, part)) << part << "\n" << o.out;
    }
}

// A scan file carries both sizes, so that it reads back in either mode,
// whichever mode wrote it.
TEST(QuorvixScan, ScanFileRoundTripInEitherMode) {
    TempTree t;
    MakeDiskUseTree(t);
    TempTree files;
    const std::vector<std::string> modes[] = {{"--json"}, {"--json", "--disk-usage"}};
    // Four pairs, using one file name, so each write also has to replace the previous file
    // completely.
    for (const auto& writing : modes)
        for (const auto& reading : modes) {
            SCOPED_TRACE(writing.back() + " then " + reading.back());
            const std::string file = files.Path("scan.json.zst");
            std::vector<std::string> write = writing;
            write.insert(write.end(), {"-o", file, t.Root()});
            ASSERT_EQ(Launch(write).status, 0);
            std::vector<std::string> live = reading, read = reading;
            live.push_back(t.Root());
            read.insert(read.end(), {"-f", file});
            const Outcome fromFile = Launch(read);
            EXPECT_EQ(fromFile.status, 0) << fromFile.err;
            // No note about missing disk use may appear, not even when the file was written in the
            // mode for apparent sizes.
            EXPECT_EQ(fromFile.err, "");
            EXPECT_EQ(fromFile.out, Launch(live).out);
        }
}

// A file without "dsize" counts its apparent size in disk-use mode, and says
// so once; where the writer leaves out a zero "dsize" (ncdu, gdu), a file
// without it takes no space.
TEST(QuorvixScan, ScanFileWithoutDiskUse) {
    TempTree files;
    const std::string note = "' gives no disk use (\"dsize\") for some files; their apparent "
                             "size is counted\n";
    // The files are a (10), b (5, with a dsize of 4096) and c (1); l is not a regular file, so its
    // 9 bytes do not count. Falling back to the apparent size gives 10 + 4096 + 1 = 4107. With
    // ncdu and gdu a missing dsize means 0, which leaves 4096. Apparent sizes give 10 + 5 + 1 =
    // 16.
    const struct {
        const char* name;
        const char* progname;
        std::vector<std::string> args;
        const char* total;
        bool noted;
    } cases[] = {
        {"old.json", "quorvix", {"--disk-usage"}, "\"total\": 4107", true},
        {"bare.json", nullptr, {"--disk-usage"}, "\"total\": 4107", true},
        {"old-apparent.json", "quorvix", {}, "\"total\": 16", false},
        {"ncdu.json", "ncdu", {"--disk-usage"}, "\"total\": 4096", false},
        {"gdu.json", "gdu", {"--disk-usage"}, "\"total\": 4096", false},
    };
    for (const auto& c : cases) {
        const std::string meta =
            c.progname ? std::string("{\"progname\":\"") + c.progname + "\"}" : "{}";
        std::ofstream(files.Path(c.name))
            << "[1,2," << meta
            << ",[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":10},"
               "[{\"name\":\"d\"},{\"name\":\"b\",\"asize\":5,\"dsize\":4096},"
               "{\"name\":\"c\",\"asize\":1}],{\"name\":\"l\",\"asize\":9,\"notreg\":true}]]";
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--json", "-f", files.Path(c.name)});
        const Outcome o = Launch(args);
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
        EXPECT_TRUE(Contains(o.out, c.total)) << c.name << ": " << o.out;
        // Both a and c lack a dsize, yet the whole of standard error is a single note, and it is
        // empty where none is due.
        EXPECT_EQ(o.err, c.noted ? "quorvix-scan: '" + files.Path(c.name) + note : "") << c.name;
    }
}

namespace {

// Returns what the command wrote to standard output. A command that cannot run gives an empty or
// shortened text, as its exit status is not passed on, so callers have to check what they get.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

} // namespace

// ncdu and gdu read the disk use of our file as they count it on the tree.
TEST(QuorvixScan, DiskUseAsNcduAndGduReadIt) {
    if (!Installed("ncdu") || !Installed("gdu")) GTEST_SKIP() << "ncdu or gdu is not installed";
    TempTree t;
    MakeDiskUseTree(t);
    TempTree files;
    const std::string ours = files.Path("ours.json"), own = files.Path("own.json"),
                      again = files.Path("again.json");
    ASSERT_EQ(Launch({"-o", ours, t.Root()}).status, 0);
    ASSERT_EQ(std::system(("ncdu -0 -x -o " + Quoted(own) + " " + Quoted(t.Root())).c_str()), 0);
    ASSERT_EQ(std::system(("ncdu -0 -f " + Quoted(ours) + " -o " + Quoted(again)).c_str()), 0);
    // What ncdu took from our file, every folder's disk use, is what it found itself.
    const Outcome live = Launch({"--disk-usage", "--json", t.Root()});
    EXPECT_EQ(SortedLines(Launch({"--disk-usage", "--json", "-f", again}).out),
              SortedLines(live.out));
    // ncdu's own scan of the tree is read as a cross-check, independent of our writer.
    EXPECT_EQ(SortedLines(Launch({"--disk-usage", "--json", "-f", own}).out),
              SortedLines(live.out));
    // gdu's total, its folders' own blocks included (it takes 4096 for each
    // folder read from a file).
    struct stat st;
    // gdu's total from the tree includes what the four folders really occupy. It matches the total
    // from the file only where each of them takes the 4096 bytes that gdu assumes, so other file
    // systems skip this last part.
    for (const char* d : {"", "/data", "/sparse", "/sparse/empty"}) {
        ASSERT_EQ(::lstat((t.Root() + d).c_str(), &st), 0);
        if (st.st_blocks * 512 != 4096) GTEST_SKIP() << "folders here do not take 4096 bytes";
    }
    const std::string gdu = "HOME=" + Quoted(files.Root()) + " gdu -n -p -s --no-prefix ";
    const std::string fromFile = CommandOutput(gdu + "-f " + Quoted(ours));
    const std::string fromTree = CommandOutput(gdu + Quoted(t.Root()));
    ASSERT_FALSE(fromTree.empty());
    // stoll takes the number at the start of gdu's summary line and stops at the name after it.
    EXPECT_EQ(std::stoll(fromFile), std::stoll(fromTree)) << fromFile << fromTree;
}

// A root whose path is longer than PATH_MAX is scanned, as the engine opens
// it one name at a time.
TEST(QuorvixScan, RootLongerThanPathMax) {
    TempTree t;
    const std::string name(250, 'n');
    std::string deep = t.Root();
    int fd = ::open(t.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // 20 levels of 251 characters, the separator included, are 5,020, more than PATH_MAX (4096)
    // before the root is added. The kernel refuses such a path in one call, so each folder is made
    // and opened relative to the one above it, and just one descriptor is kept open.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int c = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = c;
        deep += "/" + name;
    }
    ASSERT_GT(deep.size(), size_t{PATH_MAX});
    // A folder on the way that may be passed through but not read, as the
    // kernel's own walk of a shorter path allows.
    const std::string passage = deep.substr(0, t.Root().size() + 10 * (name.size() + 1));
    // 0111 allows passing through but not listing. A walk that opened each folder on the way for
    // reading would fail here.
    ASSERT_EQ(::chmod(passage.c_str(), 0111), 0);
    ASSERT_EQ(::mkdirat(fd, "sub", 0755), 0);
    const int f = ::openat(fd, "sub/seven.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(f, "1234567", 7), 7);
    ::close(f);
    TempTree files;
    // The rows cover the long path with and without a separator at its end, a scan file that has
    // to carry it, and the two usual errors at its far end.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{deep}, 0, "Total: 7  [", ""},
        {{deep + "/"}, 0, "Total: 7  [", ""},
        {{"--json", "-o", files.Path("deep.json"), deep}, 0, "\"total\": 7", ""},
        {{"--json", "-f", files.Path("deep.json")}, 0, "\"total\": 7", ""},
        {{deep + "/sub/seven.txt"}, 2, "", "not a folder"},
        {{deep + "/missing"}, 2, "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        // Without the capabilities, the mode 0111 has its effect even when the tests run as root.
        const Outcome o = Launch(c.args, With().Unprivileged());
        EXPECT_EQ(o.status, c.status) << c.args[0].substr(0, 20) << ": " << o.err.substr(0, 100);
        EXPECT_TRUE(Contains(o.out, c.out)) << o.out.substr(0, 100);
        EXPECT_TRUE(Contains(o.err, c.err)) << o.err.substr(0, 100);
    }
    ::chmod(passage.c_str(), 0755);
    ::unlinkat(fd, "sub/seven.txt", 0);
    ::unlinkat(fd, "sub", AT_REMOVEDIR);
    // Removed from the bottom up, since a folder has to be empty first. Each round opens the
    // parent through ".." and removes the child by name from there, again because the full path is
    // too long to pass in one call.
    for (int i = 0; i < 20; ++i) {
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = up;
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
}

TEST(DisplayWidth, CountsColumnsAsATerminalShowsThem) {
    // Wide characters take two columns and combining or zero-width ones take none, so ".日本" is 1 +
    // 2 + 2 = 5 from seven bytes. A byte that is not valid UTF-8 counts as one.
    const struct {
        std::string text;
        size_t width;
    } cases[] = {
        {"", 0},
        {".txt", 4},
        {".\xC3\xA9", 2},               // é, one code point of two bytes
        {".e\xCC\x81", 2},              // e and a combining acute accent
        {".\xE6\x97\xA5\xE6\x9C\xAC", 5}, // two wide ideographs
        {"\xEF\xBC\xA1", 2},            // fullwidth A
        {"a\xE2\x80\x8B" "b", 2},       // a zero-width space
        {"\\xff", 4},                   // an escape as TerminalText writes it
        {"\xff", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

// The columns hold for the largest size and for extensions of any letters.
TEST(QuorvixScan, TextReportKeepsItsColumns) {
    TempTree files;
    const std::string file = files.Path("wide.json");
    // 9223372036854775807 is the largest signed 64-bit number. The small folder adds up to 1 + 2 +
    // 3 + 4 = 10, with extensions whose byte length differs from their width; the two spellings of
    // é stay separate rows.
    std::ofstream(file) << "[1,2,{},[{\"name\":\"/r\"},"
                           "[{\"name\":\"big\"},{\"name\":\"f.x\",\"asize\":9223372036854775807}],"
                           "[{\"name\":\"small\"},{\"name\":\"a.\xC3\xA9\",\"asize\":1},"
                           "{\"name\":\"b.e\xCC\x81\",\"asize\":2},"
                           "{\"name\":\"c.\xE6\x97\xA5\xE6\x9C\xAC\",\"asize\":3},"
                           "{\"name\":\"d.txt\",\"asize\":4}]]]";
    const Outcome o = Launch({"-f", file});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> r;
        size_t start = 0;
        for (size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1)
            r.push_back(o.out.substr(start, end - start));
        return r;
    }();
    const auto header = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.starts_with("Ext."); });
    ASSERT_NE(header, lines.end()) << o.out;
    // The extension table ends the report: its header and five rows for .x, .txt, .日本 and the two
    // forms of .é.
    ASSERT_EQ(lines.end() - header, 6) << o.out;
    // Widths are compared, not lengths in bytes, since padding by bytes would shift the rows with
    // accents and ideographs.
    for (auto l = header; l != lines.end(); ++l)
        EXPECT_EQ(DisplayWidth(*l), DisplayWidth(*header)) << *l << "\n" << o.out;
    EXPECT_TRUE(Contains(o.out, "\n.x           9,223,372,036,854,775,807 ")) << o.out;
    EXPECT_TRUE(Contains(o.out, "\n9,223,372,036,854,775,807  /r/big\n")) << o.out;
    // The large number is 25 characters wide with its separators, so 10 is set behind 23 spaces to
    // end in the same column.
    EXPECT_TRUE(Contains(o.out, "\n                       10  /r/small\n")) << o.out;
}

// Standard input is read as its first bytes say: plain, gzip or zstd.
TEST(QuorvixScan, CompressedScanFileOnStandardInput) {
    TempTree t;
    MakeRoundTripTree(t);
    TempTree files;
    const Outcome live = Launch({"--json", t.Root()});
    for (const char* name : {"scan.json", "scan.json.gz", "scan.json.zst"}) {
        const std::string file = files.Path(name);
        ASSERT_EQ(Launch({"-o", file, t.Root()}).status, 0);
        // "-" has no suffix to go by, so the format has to come from the data.
        const Outcome o = Launch({"--json", "-f", "-"}, With().Stdin(file));
        EXPECT_EQ(o.status, 0) << name << ": " << o.err;
        EXPECT_EQ(o.out, live.out) << name;
    }
    const std::string empty = files.Path("empty");
    // Opening creates the file, and closing it at once leaves it with no bytes.
    std::ofstream(empty).close();
    const Outcome o = Launch({"-f", "-"}, With().Stdin(empty));
    EXPECT_EQ(o.status, 2);
    // Empty input counts as a scan file cut off at its first character, and "standard input" takes
    // the place of the file's name in the message.
    EXPECT_TRUE(Contains(o.err, "standard input:1:1: truncated")) << o.err;
}
