// The Windows side of platform/, run under Wine in every test run: paths and
// names at the system's edge, the folder search and the walk over a tree the
// test makes, the registry's browser command, the drives, the version
// resource.
#include "TempTree.h"
#include "platform/DirectorySearch.h"
#include "platform/FileUri.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/ProgramLaunch.h"
#include "platform/RegisteredCommand.h"
#include "platform/TextCompare.h"
#include "platform/windows/ShellActions.h"
#include "platform/windows/WinSystem.h"
#include "scan/FolderAndExtInfo.h"
#include "scan/ScanRecords.h"
#include "util/UVerInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Every entry below a folder, by its path below it, with its size (-1 for a
// folder, -2 for a link), read with the search's own child opens.
void ListTree(TDirectorySearch& s, const std::string& below, std::map<std::string, int64_t>& out) {
    TDirEntry e;
    while (s.Next(e)) {
        const std::string path = below + std::string(e.Name);
        out[path] = e.IsReparse ? -2 : (e.IsDir ? -1 : e.Size);
        if (!e.IsDir || e.IsReparse) continue;
        TDirectorySearch child;
        ASSERT_EQ(child.OpenChild(s, std::string(e.Name).c_str()), 0) << path;
        ListTree(child, path + "\\", out);
    }
}

// Runs a command of the system (reg.exe) and gives its exit status.
DWORD RunCommand(const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return status;
}

} // namespace

TEST(WindowsPaths, BackslashesAndDriveRoots) {
    const struct {
        const char* path;
        const char* ext;
    } exts[] = {
        {"C:\\a\\b.txt", ".txt"},      {"C:\\a.d\\readme", ""},  {"C:\\a\\x.tar:gz", ""},
        {"C:\\a\\.bashrc", ".bashrc"}, {"C:\\a/b.c\\d.e", ".e"}, {"C:name.txt", ".txt"},
    };
    for (const auto& c : exts)
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(StripTrailingDelim("C:\\"), "C:\\") << "a drive root keeps its separator";
    EXPECT_EQ(StripTrailingDelim("\\\\?\\C:\\"), "\\\\?\\C:\\");
    EXPECT_EQ(StripTrailingDelim("C:\\a\\"), "C:\\a");
    EXPECT_EQ(JoinPath("C:\\", "a"), "C:\\a");
    EXPECT_EQ(JoinPath("C:\\a", "b"), "C:\\a\\b");
    const TPathText root("C:\\");
    const TPathText docs = TPathText::Child(root, JoinDelim("C:\\"), "docs");
    EXPECT_EQ(TPathText::Child(docs, PathDelim, "a.txt").Str(), "C:\\docs\\a.txt");
}

TEST(WindowsPaths, FileUris) {
    const struct {
        const char* path;
        const char* uri;
    } cases[] = {
        {"C:\\", "file:///C:/"},
        {"C:\\Users\\a b\\caf\xc3\xa9", "file:///C:/Users/a%20b/caf%C3%A9"},
        {"\\\\?\\C:\\x#y", "file:///C:/x%23y"},
        {"\\\\server\\share\\d", "file://server/share/d"},
        {"\\\\?\\UNC\\server\\share\\d", "file://server/share/d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUri(c.path), c.uri) << c.path;
}

// What the system gives as a name comes back to it byte for byte, unpaired
// surrogates included (WTF-8).
TEST(WindowsNames, Utf16RoundTripsExactly) {
    const std::u16string names[] = {
        u"plain",
        u"caf\u00e9",
        u"\U0001F600 smile",
        std::u16string(1, u'\xD800') + u"lead",
        u"trail" + std::u16string(1, u'\xDC01'),
        std::u16string{u'\xDC00', u'\xD800'},
    };
    for (const auto& n : names) {
        bool ok = false;
        EXPECT_EQ(Utf8ToWide(WideToUtf8(n), &ok), n);
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xD800')), "\xED\xA0\x80");
    bool ok = true;
    EXPECT_EQ(Utf8ToWide("bad\xff", &ok), u"bad\uFFFD");
    EXPECT_FALSE(ok) << "bytes no system name holds are said to be changed";
}

TEST(WindowsCollation, LocaleNames) {
    const struct {
        const char* posix;
        const char* locale;
    } cases[] = {
        {"", "root"},
        {"C", "root"},
        {"POSIX.UTF-8", "root"},
        {"sv_SE.UTF-8", "sv-SE"},
        {"de_DE@euro", "de-DE"},
        {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
        {"xx_YY.UTF-8", "root"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTextCollation(CollationLocaleOf(c.posix)).Locale(), c.locale) << c.posix;
}

// A tree with nested folders, awkward names and a path longer than MAX_PATH,
// listed with the search's child opens and walked by the engine, with and
// without the read-ahead.
TEST(WindowsFolderSearch, TreeOfAnyDepthAndName) {
    TempTree t;
    t.Dir("a");
    t.File("a\\x.TXT", 100);
    t.Dir("sp ace");
    t.Dir("sp ace\\\xc3\xbc \xe2\x82\xac");
    t.File("sp ace\\\xc3\xbc \xe2\x82\xac\\y.txt", 50);
    t.File("a\\\xf0\x9f\x98\x80.bin", 7);
    std::string deep;
    for (int i = 0; i < 6; ++i) {
        deep += (i ? "\\" : "") + std::string(60, static_cast<char>('k' + i));
        t.Dir(deep);
    }
    t.File(deep + "\\far.log", 9);
    ASSERT_GT(t.Path(deep).size(), static_cast<size_t>(MAX_PATH));

    std::map<std::string, int64_t> seen;
    TDirectorySearch s;
    ASSERT_EQ(s.Open(t.Root().c_str()), 0);
    ListTree(s, "", seen);
    EXPECT_EQ(seen["a"], -1);
    EXPECT_EQ(seen["a\\x.TXT"], 100);
    EXPECT_EQ(seen["a\\\xf0\x9f\x98\x80.bin"], 7);
    EXPECT_EQ(seen["sp ace\\\xc3\xbc \xe2\x82\xac\\y.txt"], 50);
    EXPECT_EQ(seen[deep + "\\far.log"], 9);

    // The walk's thread alone, and with readers ahead of it on threads of
    // their own: the same folders in the same order.
    std::vector<std::string> order[2];
    for (const int threads : {1, 4}) {
        TFolderAndExtInfo info;
        info.Threads = threads;
        ASSERT_TRUE(info.Scan(t.Root()));
        EXPECT_EQ(info.TotalSize(), 100 + 50 + 7 + 9) << threads;
        EXPECT_EQ(info.Folders.Count(), 3 + 6) << threads;
        for (int32_t i = 0; i < info.Folders.Count(); ++i)
            order[threads > 1].push_back(info.Folders.Items[i].Path.Str());
    }
    EXPECT_EQ(order[0], order[1]);

    // The long path itself opens too, in its \\?\ form.
    TDirectorySearch longest;
    EXPECT_EQ(longest.Open(t.Path(deep).c_str()), 0);
}

// A name with an unpaired surrogate, which only Windows file systems keep:
// the search gives it in WTF-8, and that name opens the same folder.
TEST(WindowsFolderSearch, UnpairedSurrogateNameComesBackExact) {
    TempTree t;
    const std::string name = "odd\xED\xA0\x80";
    if (!CreateDirectoryW(ExtendedPath(t.Path(name)).c_str(), nullptr))
        GTEST_SKIP() << "the file system refuses the name (Wine keeps names as UTF-8 on Linux)";
    t.File(name + "\\in", 3);
    TDirectorySearch s;
    ASSERT_EQ(s.Open(t.Root().c_str()), 0);
    TDirEntry e;
    ASSERT_TRUE(s.Next(e));
    if (e.Name != name)
        GTEST_SKIP() << "the file system changed the name as it stored it (Wine on Linux)";
    TDirectorySearch child;
    EXPECT_EQ(child.OpenChild(s, name.c_str()), 0);
}

// Symbolic links and junctions name other places: listed as reparse points,
// never entered, never counted.
TEST(WindowsFolderSearch, LinksAreNotEntered) {
    TempTree t;
    t.Dir("real");
    t.File("real\\f", 10);
    try {
        t.Link("real", "link");
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    TDirectorySearch s;
    ASSERT_EQ(s.Open(t.Root().c_str()), 0);
    std::map<std::string, int64_t> seen;
    ListTree(s, "", seen);
    EXPECT_EQ(seen["link"], -2);
    EXPECT_EQ(seen.count("link\\f"), 0u);
    TFolderAndExtInfo info;
    ASSERT_TRUE(info.Scan(t.Root()));
    EXPECT_EQ(info.TotalSize(), 10);
}

// The listing says nothing of a file's other names: each file is counted
// once by its volume and file id, unless every name is asked for.
TEST(WindowsFolderSearch, HardLinksCountOnce) {
    TempTree t;
    t.Dir("a");
    t.File("a\\one", 1000);
    t.File("b", 1);
    ASSERT_TRUE(CreateHardLinkW(ExtendedPath(t.Path("two")).c_str(),
                                ExtendedPath(t.Path("a\\one")).c_str(), nullptr));
    TFolderAndExtInfo info;
    ASSERT_TRUE(info.Scan(t.Root()));
    EXPECT_EQ(info.TotalSize(), 1001);
    TFolderAndExtInfo every;
    every.CountLinks = true;
    ASSERT_TRUE(every.Scan(t.Root()));
    EXPECT_EQ(every.TotalSize(), 2001);
}

// The browser command from the registry, written by the test under the
// user's classes (which HKEY_CLASSES_ROOT joins) and removed after.
TEST(WindowsRegistry, BrowserCommandOfAScheme) {
    const std::wstring key = L"HKCU\\Software\\Classes\\quorvix-test\\shell\\open\\command";
    ASSERT_EQ(RunCommand(L"reg add " + key +
                         L" /ve /f /d \"\\\"C:\\Program Files\\b.exe\\\" -url \\\"%1\\\"\""),
              0u);
    const auto handler = DefaultHandler("x-scheme-handler/quorvix-test");
    RunCommand(L"reg delete HKCU\\Software\\Classes\\quorvix-test /f");
    ASSERT_TRUE(handler.has_value());
    EXPECT_EQ(handler->Exec, (std::vector<std::string>{"C:\\Program Files\\b.exe", "-url", "%1"}));
    EXPECT_EQ(
        ExecArguments(handler->Exec, "https://a.example/?q=1 2"),
        (std::vector<std::string>{"C:\\Program Files\\b.exe", "-url", "https://a.example/?q=1 2"}));
    EXPECT_FALSE(DefaultHandler("x-scheme-handler/quorvix-test").has_value()) << "removed again";
    EXPECT_FALSE(DefaultHandler("x-scheme-handler/a\\b").has_value());
}

TEST(WindowsDrives, EveryDriveRootWithItsFileSystem) {
    const std::vector<TMountEntry> drives = GetDriveMounts();
    ASSERT_FALSE(drives.empty());
    bool c = false;
    for (const TMountEntry& d : drives) {
        EXPECT_EQ(d.MountPoint.size(), 3u) << d.MountPoint;
        EXPECT_EQ(d.MountPoint.substr(1), ":\\") << d.MountPoint;
        c = c || (d.MountPoint == "C:\\" && !d.FsType.empty());
    }
    EXPECT_TRUE(c) << "C:\\ with its file system";
}

// The version comes from the VERSIONINFO resource that windres built into
// this program, read with the system's own GetFileVersionInfoW.
TEST(WindowsVersion, FromTheProgramsOwnResource) {
    const std::string self = ModuleFilePath(nullptr);
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self.substr(self.size() - 4), ".exe");
    EXPECT_EQ(GetFileVersionText(self), QUORVIX_TEST_VERSION);
    EXPECT_EQ(GetFileVersionText(QUORVIX_SCAN_PATH), QUORVIX_TEST_VERSION);
}

// CreateProcessW gets one command line: each argument must reach the
// program whole, a blank or a trailing backslash inside it included.
TEST(WindowsProgramLaunch, ArgumentsArriveWhole) {
    TempTree t;
    t.Dir("sp ace");
    t.File("sp ace\\f.bin", 5);
    t.Dir("out dir");
    const std::string out = t.Path("out dir\\scan of it.json");
    ASSERT_TRUE(StartProgram({QUORVIX_SCAN_PATH, "-o", out, t.Path("sp ace") + "\\"}));
    // Not waited for: the file is done once its writer lets go of it.
    std::string text;
    for (int i = 0; i < 300 && text.empty(); ++i) {
        HANDLE h =
            CreateFileW(WideOf(out).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char buf[4096];
            DWORD got = 0;
            if (ReadFile(h, buf, sizeof buf, &got, nullptr)) text.assign(buf, got);
            CloseHandle(h);
        }
        if (text.empty()) Sleep(50);
    }
    EXPECT_NE(text.find("\"f.bin\""), std::string::npos) << text;
    EXPECT_EQ(FindProgram("cmd").empty(), false) << "found through PATH with its .exe";
}

// The shell's folder actions say when the shell refused; the ones that
// succeed open Explorer's window, which a test run without a desktop has not.
TEST(WindowsShell, MissingPlacesAreRefused) {
    TempTree t;
    EXPECT_FALSE(OpenFolderInShell(t.Path("missing")));
    EXPECT_FALSE(ShowFileInFolder(t.Path("missing\\file")));
}
