// quorvix-scan.exe as a Windows user and a script meet it, run under Wine:
// its version from its own resource, the report and the JSON of a tree,
// bad arguments, and scan files (gzip written and read back; zstd refused).
// Ctrl-C is not tested here: Wine gives a program started without a console
// no console event to send it.
#include "TempTree.h"
#include "app/ScanReport.h"
#include "platform/windows/WinSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The status starts at a value that is neither 0 nor 2, so a program that could not be started
// fails the tests that expect one of those.
struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

// Reads in binary mode, so line ends and bytes stay as the program wrote them. A file that cannot
// be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(std::filesystem::path(WideOf(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An argument quoted as the C runtime's command-line parser splits it.
std::wstring Quoted(const std::string& arg) {
    const std::wstring w = WideOf(arg);
    std::wstring r = L"\"";
    size_t slashes = 0;
    for (const wchar_t c : w) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special to the parser only before a quote. One backslash before a quote
        // becomes 1 * 2 + 1 = 3, which reads back as a backslash and a literal quote; before
        // another character the count is unchanged.
        r.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        r.push_back(c);
    }
    r.append(slashes * 2, L'\\');
    return r + L"\"";
}

// Output goes to two files instead of pipes, so the program cannot block on a full pipe while this
// side waits for it to end.
Outcome Launch(const std::vector<std::string>& args) {
    TempTree files;
    const std::string outPath = files.Path("out"), errPath = files.Path("err");
    // The TRUE here makes the file handles inheritable; the child receives them only because
    // CreateProcessW is also told to inherit handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(WideOf(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(WideOf(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    std::wstring line = Quoted(QUORVIX_SCAN_PATH);
    for (const std::string& a : args)
        line += L" " + Quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    Outcome o;
    // CreateProcessW may write into its command line, hence the writable buffer. The program path
    // is passed separately too, so no search is made for it.
    if (CreateProcessW(WideOf(QUORVIX_SCAN_PATH).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        // If the minute runs out, the exit code reads as STILL_ACTIVE, 259, which again is neither
        // 0 nor 2.
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &o.status);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    o.out = Slurp(outPath);
    o.err = Slurp(errPath);
    return o;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The sizes add up to 4000, with 3000 in big. The extensions differ in case to test grouping, and
// the other folder's name holds UTF-8 for characters beyond ASCII.
void MakeTree(TempTree& t) {
    t.Dir("big");
    t.File("big\\a.JPG", 2000);
    t.File("big\\b.jpg", 1000);
    t.Dir("sm\xc3\xa5ll \xe2\x82\xac");
    t.File("sm\xc3\xa5ll \xe2\x82\xac\\c.txt", 1000);
}

} // namespace

TEST(QuorvixScanExe, VersionFromItsOwnResource) {
    const Outcome o = Launch({"--version"});
    EXPECT_EQ(o.status, 0u) << o.err;
    EXPECT_TRUE(Contains(o.out, std::string("quorvix-scan ") + QUORVIX_TEST_VERSION)) << o.out;
}

TEST(QuorvixScanExe, ReportAndJsonOfATree) {
    TempTree t;
    MakeTree(t);
    const Outcome report = Launch({t.Root()});
    ASSERT_EQ(report.status, 0u) << report.err;
    EXPECT_TRUE(Contains(report.out, "Total: 4,000  [" + t.Root() + "\\]")) << report.out;
    EXPECT_TRUE(Contains(report.out, "3,000  " + t.Path("big"))) << "backslashes as they are";
    EXPECT_TRUE(Contains(report.out, ".jpg                             3,000   75%          2"))
        << report.out;

    // The trailing backslash must not show up doubled: the paths expected below have one separator
    // after the root.
    const Outcome json = Launch({"--json", t.Root() + "\\"});
    ASSERT_EQ(json.status, 0u) << json.err;
    EXPECT_TRUE(Contains(json.out, "\"total\": 4000")) << json.out;
    EXPECT_TRUE(
        Contains(json.out, "{\"path\": " + JsonString(t.Root() + "\\big") + ", \"size\": 3000}"))
        << json.out;
    EXPECT_TRUE(Contains(json.out, JsonString(t.Root() + "\\sm\xc3\xa5ll \xe2\x82\xac")))
        << "names reach the JSON as the system gave them";
    EXPECT_TRUE(Contains(json.out, "{\"ext\": \".JPG\", \"size\": 3000, \"files\": 2}"))
        << json.out;
}

TEST(QuorvixScanExe, BadArgumentsAndFolders) {
    TempTree t;
    t.File("file", 1);
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{t.Path("missing")}, "No such file or directory"},
        {{t.Path("file")}, "not a folder"},
        {{"--top", "x", t.Root()}, "invalid number of folders: 'x'"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
    };
    for (const auto& c : cases) {
        const Outcome o = Launch(c.args);
        // Errors go to stderr with status 2 and leave stdout empty, so a script cannot take a
        // message for a result.
        EXPECT_EQ(o.status, 2u) << c.args[0];
        EXPECT_TRUE(Contains(o.err, c.message)) << c.args[0] << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args[0];
    }
}

TEST(QuorvixScanExe, GzipScanFileRoundTripAndZstdRefused) {
    TempTree t;
    MakeTree(t);
    // The scan file lives in a second tree, so it is not counted in the scan that writes it.
    TempTree files;
    const std::string gz = files.Path("scan.json.gz");
    const Outcome written = Launch({"--json", "-o", gz, t.Root()});
    ASSERT_EQ(written.status, 0u) << written.err;
    const Outcome read = Launch({"--json", "-f", gz});
    ASSERT_EQ(read.status, 0u) << read.err;
    EXPECT_EQ(read.out, written.out) << "the scan file gives the scan's own result";

    const Outcome zst = Launch({"-o", files.Path("scan.json.zst"), t.Root()});
    EXPECT_NE(zst.status, 0u);
    EXPECT_TRUE(Contains(zst.err, "zstd")) << zst.err;
}
