/*
 * Runs whole scans over small trees built on disk and compares folder sizes, extension records,
 * file lists, progress calls and errors with values worked out by hand or by a second, simpler
 * walk. ScanTree drives many of the tests and turns the folder records into a map keyed by
 * relative path. Where every row matters, ReferenceWalk builds the same records with plain readdir
 * and lstat, and Rows turns both results into text for one comparison. Both walks must run with
 * the same rights, as an unreadable folder changes the result. Sorting works in place, so the
 * order of checks counts.
 */
#include "Sanitizers.h"
#include "TempTree.h"
#include "platform/TextCompare.h"
#include "scan/FolderAndExtInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <new>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// 64-bit, so that 5 * GiB does not overflow a 32-bit int.
constexpr int64_t GiB = 1024LL * 1024 * 1024;

// The folder records as relative path -> size, and the progress calls seen.
struct ScanResult {
    // What Scan returned: false for a stopped scan, but true even when the root could not be
    // listed.
    bool complete = false;
    std::map<std::string, int64_t> folders;
    std::vector<std::string> order; // record paths in the buffer's order
    // The root comes first here, although it has no record in folders.
    std::vector<std::string> progress;
};

// Expects root without a trailing separator, because the relative names are cut from it by length.
ScanResult ScanTree(TFolderAndExtInfo& info, const std::string& path, const std::string& root) {
    ScanResult r;
    // Leaves the stop flag alone, so a scan run through this helper goes to its end.
    info.OnProgress = [&](TFolderAndExtInfo&, std::string_view p, bool&) {
        r.progress.emplace_back(p);
    };
    r.complete = info.Scan(path);
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        const std::string p = info.Folders.Items[i].Path.Str();
        // With the root "/tmp/t" (6 characters) the record "/tmp/t/A/B" is cut from position 7 and
        // becomes "A/B". The extra 1 drops the separator.
        const std::string rel = p.size() > root.size() ? p.substr(root.size() + 1) : p;
        r.folders[rel] = info.Folders.Items[i].Size;
        r.order.push_back(rel);
    }
    return r;
}

// Case ignored: a record is spelt as the first file met, in the file system's order.
const TExtensionRec* FindExt(const TExtensionBuffer& b, const std::string& ext) {
    // A linear search, giving a pointer into the buffer or null. The pointer also yields the
    // record's index by subtracting Items, which the folder statistics test uses to ask for the
    // file list.
    for (int32_t i = 0; i < b.Count(); ++i)
        if (CompareTextIgnoreCase(b.Items[i].Ext.View(), ext) == 0) return &b.Items[i];
    return nullptr;
}

// Adds up the files of all extensions, so a file that was counted twice, or a link that was
// counted at all, shows even when its size is 0.
int64_t FilesIn(const TExtensionBuffer& b) {
    int64_t n = 0;
    for (int32_t i = 0; i < b.Count(); ++i)
        n += b.Items[i].FileCount;
    return n;
}

} // namespace

// B holds 10 bytes and A holds 5 of its own, so A must come to 5 + 10 = 15, and so must the total.
TEST(Scan, NestedFoldersSumUpwards) {
    TempTree t;
    t.Dir("A");
    t.Dir("A/B");
    t.File("A/B/ten.txt", 10);
    t.File("A/five.txt", 5);
    TFolderAndExtInfo info;
    const ScanResult r = ScanTree(info, t.Root(), t.Root());
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.folders, (std::map<std::string, int64_t>{{"A", 15}, {"A/B", 10}}));
    EXPECT_EQ(info.TotalSize(), 15);
    // The stored root path ends in a separator, while the paths handed to the progress call do
    // not.
    EXPECT_EQ(info.RootPath(), t.Root() + "/");
    // Records are sorted with the largest first, so A with 15 stands before A/B with 10.
    const TFolderRec& a = info.Folders.Items[0];
    ASSERT_EQ(a.Path, t.Path("A"));
    ASSERT_EQ(a.Extensions->Count(), 1);
    // A has one .txt file of its own; the second comes from A/B, as a folder's extension records
    // cover everything below it.
    EXPECT_EQ(a.Extensions->Items[0].FileCount, 2);
    EXPECT_EQ(a.Extensions->Items[0].Size, 15);
    const TExtensionRec* txt = FindExt(info.Extensions, ".txt");
    ASSERT_NE(txt, nullptr);
    EXPECT_EQ(txt->FileCount, 2);
    EXPECT_EQ(txt->Size, 15);
    // The tree is a single chain, so the order of calls is fixed whatever order the file system
    // lists entries in.
    EXPECT_EQ(r.progress, (std::vector<std::string>{t.Root(), t.Path("A"), t.Path("A/B")}));
}

TEST(Scan, TrailingSeparatorOfTheRoot) {
    TempTree t;
    t.Dir("sub");
    // Both spellings must lead to the same paths. A separator added without looking would give
    // "//sub" for the second one.
    for (const std::string& given : {t.Root(), t.Root() + "/"}) {
        TFolderAndExtInfo info;
        const ScanResult r = ScanTree(info, given, t.Root());
        EXPECT_EQ(info.RootPath(), t.Root() + "/") << given;
        EXPECT_EQ(r.progress.front(), t.Root()) << given;
        EXPECT_EQ(info.Folders.Items[0].Path, t.Path("sub")) << given;
    }
}

TEST(Scan, FileSystemRootKeepsItsSeparator) {
    TFolderAndExtInfo info;
    std::vector<std::string> seen;
    info.OnProgress = [&](TFolderAndExtInfo&, std::string_view p, bool& stop) {
        seen.emplace_back(p);
        // Ends the walk at the first sub-folder, so the test never reads the machine's whole file
        // system.
        if (seen.size() == 2) stop = true;
    };
    EXPECT_FALSE(info.Scan("/"));
    EXPECT_EQ(info.RootPath(), "/");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "/");
    // rfind looks for the last separator: "/usr" gives 0, while "//usr" would give 1.
    EXPECT_EQ(seen[1].rfind('/'), 0u) << seen[1] << ": one separator, never two";
}

// The total is 7 + 1 + 3 = 11. The 1000 bytes in "locked" must be missing from it, yet the folder
// itself still gets a record of size 0.
TEST(Scan, RootWithoutSubFoldersAndEmptyOrUnreadableSubFolders) {
    TempTree t;
    t.File("a.log", 7);
    t.File("b.LOG", 1);
    t.Dir("empty");
    t.Dir("locked");
    t.File("locked/hidden.bin", 1000);
    t.Dir("after");
    t.File("after/x", 3);
    ::chmod(t.Path("locked").c_str(), 0);
    ScanResult r;
    TFolderAndExtInfo info;
    {
        // A process that may override permission bits, as root usually can, would read a folder of
        // mode 0 all the same. The scan therefore runs inside this scope, and its results live
        // outside so that they can be checked afterwards.
        WithoutReadOverride unprivileged;
        r = ScanTree(info, t.Root(), t.Root());
    }
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.folders,
              (std::map<std::string, int64_t>{{"empty", 0}, {"locked", 0}, {"after", 3}}));
    EXPECT_EQ(info.TotalSize(), 11);
    const TExtensionRec* log = FindExt(info.Extensions, ".log");
    ASSERT_NE(log, nullptr);
    // a.log and b.LOG share one record, as extensions are matched with case ignored.
    EXPECT_EQ(log->FileCount, 2);
    // "empty" and "locked" both have size 0 and their order depends on the listing, so the record
    // is found by its path and not by a fixed index.
    for (int32_t i = 0; i < info.Folders.Count(); ++i)
        if (info.Folders.Items[i].Path == t.Path("locked")) {
            EXPECT_EQ(info.Folders.Items[i].Extensions->Count(), 0);
        }
}

TEST(Scan, RootThatCannotBeListed) {
    TempTree t;
    TFolderAndExtInfo info;
    const std::string missing = t.Path("missing");
    const ScanResult r = ScanTree(info, missing, t.Root());
    // A root that cannot be listed gives an empty result, not a stopped scan, so the return value
    // alone does not tell that anything was read.
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.folders.empty());
    EXPECT_EQ(info.TotalSize(), 0);
    EXPECT_EQ(info.Extensions.Count(), 0);
    EXPECT_EQ(info.RootPath(), missing + "/");
}

TEST(Scan, LinksAndOtherFilesystemsAreNeitherCountedNorDescended) {
    TempTree t;
    t.Dir("big");
    t.File("big/data.bin", 1000);
    t.Dir("loop");
    // Following this link would lead back to the root and from there into "loop" again, without
    // end.
    t.Link("..", "loop/up");         // a link loop
    // Following this one would count the 1000 bytes of data.bin a second time.
    t.Link(t.Path("big"), "to-big"); // a link to a large folder
    t.Link(t.Path("big/data.bin"), "file-link");
    t.Link("nowhere", "dangling");
    t.Dir("mnt");
    const bool mounted = t.MountTmpfs("mnt");
    // These 500 bytes would appear in the total if the scan crossed into the mounted file system.
    if (mounted) t.File("mnt/inside.bin", 500);
    TFolderAndExtInfo info;
    const ScanResult r = ScanTree(info, t.Root(), t.Root());
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.folders, (std::map<std::string, int64_t>{{"big", 1000}, {"loop", 0}}));
    EXPECT_EQ(info.TotalSize(), 1000);
    // Only data.bin counts. The link to it and the dangling one are not even files of size 0,
    // which the total alone would not show.
    EXPECT_EQ(FilesIn(info.Extensions), 1);
    // Marks the test as skipped only after the checks above have run, so a failure among them is
    // still reported.
    if (!mounted) GTEST_SKIP() << "mounting a tmpfs is refused here; links checked";
}

TEST(Scan, OddEntries) {
    TempTree t;
    // Larger than 32 bits can hold, so a size cut short on the way from stat to the totals would
    // be noticed.
    t.File("huge.iso", 5 * GiB); // sparse
    t.File("small.iso", 1);
    t.File("with space.txt", 2);
    t.File("new\nline.txt", 3);
    // The bytes FF and FE are not valid UTF-8. Names are plain bytes to the file system and must
    // come through unchanged, in folder names as well.
    t.File("bad\xff\xfe.txt", 4);
    t.Dir("dir\xff name");
    t.File("dir\xff name/inner.txt", 5);
    t.Fifo("pipe");
    TFolderAndExtInfo info;
    const ScanResult r = ScanTree(info, t.Root(), t.Root());
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(info.TotalSize(), 5 * GiB + 1 + 2 + 3 + 4 + 5);
    EXPECT_EQ(r.folders.at("dir\xff name"), 5);
    const TExtensionRec* iso = FindExt(info.Extensions, ".iso");
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->Size, 5 * GiB + 1);
    const TExtensionRec* txt = FindExt(info.Extensions, ".txt");
    ASSERT_NE(txt, nullptr);
    // The four are "with space", the one with a line break, the one with invalid bytes, and
    // inner.txt from the sub-folder.
    EXPECT_EQ(txt->FileCount, 4);
    const TExtensionRec* none = FindExt(info.Extensions, "");
    ASSERT_NE(none, nullptr) << "the FIFO is a file of size 0";
    // The pipe's name has no dot, so it falls under the record for files without an extension.
    EXPECT_EQ(none->FileCount, 1);
    EXPECT_EQ(none->Size, 0);
}

TEST(Scan, OrderAfterTheSortAndPreOrderBefore) {
    TempTree t;
    t.Dir("only");
    t.Dir("only/child");
    // Gives "only" and "only/child" the same size of 10, which makes a tie for the sort to settle.
    t.File("only/child/f", 10);
    t.Dir("small");
    t.File("small/f", 1);
    t.Dir("large");
    t.File("large/f", 100);
    TFolderAndExtInfo info;
    std::vector<std::string> preOrder;
    info.OnProgress = [&](TFolderAndExtInfo&, std::string_view p, bool&) {
        preOrder.emplace_back(p);
    };
    ASSERT_TRUE(info.Scan(t.Root()));
    std::vector<std::string> order;
    for (int32_t i = 0; i < info.Folders.Count(); ++i)
        order.push_back(info.Folders.Items[i].Path.Str());
    // Sizes run 100, 10, 10, 1. In the tie the parent stays ahead of its child, as it was entered
    // first.
    EXPECT_EQ(order, (std::vector<std::string>{t.Path("large"), t.Path("only"),
                                               t.Path("only/child"), t.Path("small")}));
    // Position of a folder among the progress calls, or the number of calls when it never came up.
    const auto at = [&](const std::string& p) {
        return std::find(preOrder.begin(), preOrder.end(), t.Path(p)) - preOrder.begin();
    };
    // Only the neighbours are compared, because the order of "only", "small" and "large" among
    // themselves is the file system's choice.
    EXPECT_EQ(at("only/child"), at("only") + 1) << "a folder just before its sub-folders";
}

TEST(Scan, StopResetsTheResults) {
    TempTree t;
    for (const char* d : {"a", "a/b", "a/b/c", "a/b/c/d", "e"})
        t.Dir(d);
    t.File("a/b/c/d/f.txt", 10);
    t.File("e/g.txt", 10);
    const struct {
        const char* name;
        // Counted from 1, where call 1 is the root. The tree has six folders with the root, so
        // call 4 falls on a/b/c, or on a/b if "e" was listed first; either way folders remain to
        // be visited.
        size_t stopAt; // progress call at which Stop is set
    } cases[] = {{"first call", 1}, {"deep in the tree", 4}};
    for (const auto& c : cases) {
        TFolderAndExtInfo info;
        size_t calls = 0;
        info.OnProgress = [&](TFolderAndExtInfo&, std::string_view, bool& stop) {
            // Sets the flag once only; a later call would push the count past stopAt and fail the
            // check below.
            if (++calls == c.stopAt) stop = true;
        };
        EXPECT_FALSE(info.Scan(t.Root())) << c.name;
        EXPECT_EQ(calls, c.stopAt) << c.name << ": the walk ends at once";
        // A stopped scan hands out no partial results: records and total are emptied, and only the
        // root path stays.
        EXPECT_EQ(info.Folders.Count(), 0) << c.name;
        EXPECT_EQ(info.Extensions.Count(), 0) << c.name;
        EXPECT_EQ(info.TotalSize(), 0) << c.name;
        EXPECT_EQ(info.RootPath(), t.Root() + "/") << c.name;
        EXPECT_FALSE(info.Busy());
        // The same engine scans again completely afterwards.
        info.OnProgress = nullptr;
        EXPECT_TRUE(info.Scan(t.Root())) << c.name;
        // Two files of 10 bytes. A total above 20 would mean that something of the stopped scan
        // was carried over.
        EXPECT_EQ(info.TotalSize(), 20) << c.name;
    }
}

TEST(Scan, SecondScanFromInsideTheProgressIsRefused) {
    TempTree t;
    t.Dir("a");
    t.File("a/f", 4);
    TFolderAndExtInfo info;
    // Three states: -1 while the handler has not run, 0 when the inner scan was refused, 1 when it
    // was accepted. The start value keeps a handler that never ran from passing as a refusal.
    int nested = -1;
    info.OnProgress = [&](TFolderAndExtInfo& sender, std::string_view, bool&) {
        EXPECT_TRUE(sender.Busy());
        // Tried on the first call only, while the outer scan is at its root.
        if (nested < 0) nested = sender.Scan("/") ? 1 : 0;
    };
    EXPECT_TRUE(info.Scan(t.Root()));
    EXPECT_EQ(nested, 0);
    // The refused call must not have touched the outer scan's data, whose only file has 4 bytes.
    EXPECT_EQ(info.TotalSize(), 4);
    EXPECT_FALSE(info.Busy());
}

TEST(Scan, ExceptionFromTheProgressLeavesTheEngineIdle) {
    TempTree t;
    t.Dir("a");
    TFolderAndExtInfo info;
    info.OnProgress = [](TFolderAndExtInfo&, std::string_view p, bool&) {
        // Lets the root's call pass and throws at the sub-folder, so the exception leaves from the
        // middle of the walk.
        if (p.ends_with("/a")) throw std::runtime_error("boom");
    };
    EXPECT_THROW(info.Scan(t.Root()), std::runtime_error);
    // The busy state has to end while the exception unwinds, as a busy engine refuses every
    // further scan.
    EXPECT_FALSE(info.Busy());
    EXPECT_EQ(info.TotalSize(), 0);
}

TEST(Scan, TreeFiveThousandFoldersDeep) {
    TempTree t;
    // Built with openat, as a full path of this depth is longer than PATH_MAX.
    constexpr int kDepth = 5000;
    int fd = ::open(t.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // The parent is closed as soon as its child is open, so building never holds more than two
    // folder descriptors, however deep it goes.
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        const int f = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
        // One byte per level makes a folder's size equal to the number of levels from it down to
        // the bottom.
        ASSERT_EQ(::write(f, "x", 1), 1);
        ::close(f);
    }
    ::close(fd);
    // A low soft limit of open files, as on many desktops; the scan must not
    // need a descriptor per level.
    struct rlimit saved;
    ::getrlimit(RLIMIT_NOFILE, &saved);
    struct rlimit low = saved;
    // A soft limit may not exceed the hard one, hence the minimum. With 1024 or fewer descriptors
    // for 5000 levels, a walk that kept every parent open would run out.
    low.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &low);
    TFolderAndExtInfo info;
    const bool complete = info.Scan(t.Root());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    if (saved.rlim_max < kDepth + 64) GTEST_SKIP() << "hard limit of open files too low";
    ASSERT_TRUE(complete);
    EXPECT_EQ(info.Folders.Count(), kDepth);
    EXPECT_EQ(info.TotalSize(), kDepth);
    // Every size from 5000 down to 1 occurs once, so the sorted records run from the top folder to
    // the deepest.
    EXPECT_EQ(info.Folders.Items[0].Size, kDepth) << "the top folder holds every file";
    EXPECT_EQ(info.Folders.Items[kDepth - 1].Size, 1);
    // The tree's removal needs no full paths either.
    fd = ::open(t.Root().c_str(), O_RDONLY | O_DIRECTORY);
    std::vector<int> fds{fd};
    for (int i = 0; i < kDepth; ++i)
        fds.push_back(::openat(fds.back(), "d", O_RDONLY | O_DIRECTORY));
    // From the bottom up, because a folder can only be removed when it is empty: its file goes
    // first, then the folder itself through its parent's descriptor.
    for (int i = kDepth; i > 0; --i) {
        ::unlinkat(fds[i], "f.txt", 0);
        ::close(fds[i]);
        ::unlinkat(fds[i - 1], "d", AT_REMOVEDIR);
    }
    ::close(fd);
}

TEST(Scan, EveryFolderSizeIsTheSumOfItsFiles) {
    TempTree t;
    // A small irregular tree; each folder's expected size computed from the files.
    const struct {
        const char* path;
        int64_t size;
    } files[] = {{"x/1.a", 3},    {"x/y/2.b", 5}, {"x/y/z/3.a", 7},
                 {"x/y/z/4", 11}, {"w/5.A", 13},  {"6.c", 17}};
    for (const char* d : {"x", "x/y", "x/y/z", "w", "v"})
        t.Dir(d);
    // Filled in by hand, as "v" holds no file and the loop below would never create its entry.
    std::map<std::string, int64_t> expected{{"v", 0}};
    int64_t total = 0;
    for (const auto& f : files) {
        t.File(f.path, f.size);
        total += f.size;
        std::string p = f.path;
        // Climbs from the file to the top, adding its size at each folder: "x/y/z/3.a" has
        // separators at 5, 3 and 1, so "x/y/z", "x/y" and "x" each gain 7. "6.c" has none and adds
        // to the total only.
        for (size_t s = p.rfind('/'); s != std::string::npos; s = p.rfind('/', s - 1)) {
            expected[p.substr(0, s)] += f.size;
            // Position 0 has nothing before it, and s - 1 would wrap round to npos and search the
            // whole string again.
            if (s == 0) break;
        }
    }
    TFolderAndExtInfo info;
    const ScanResult r = ScanTree(info, t.Root(), t.Root());
    // For x this comes to 3 + 5 + 7 + 11 = 26, for x/y to 23 and for x/y/z to 18.
    EXPECT_EQ(r.folders, expected);
    EXPECT_EQ(info.TotalSize(), total);
    // The total cannot tell a file counted twice from a wrong size; the number of files can.
    EXPECT_EQ(FilesIn(info.Extensions), 6);
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        const TFolderRec& f = info.Folders.Items[i];
        int64_t sum = 0;
        for (int32_t e = 0; e < f.Extensions->Count(); ++e)
            sum += f.Extensions->Items[e].Size;
        EXPECT_EQ(sum, f.Size) << f.Path.Str() << ": its statistics hold every file below it";
    }
    const TExtensionRec* a = FindExt(info.Extensions, ".a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FileCount, 3) << ".a and .A share a record";
}

// A folder's statistics hold, for each extension, the whole scan's files of it
// that lie below the folder, in the same order, with their count and total;
// spelt as the first of them, and in extension order.
TEST(Scan, FolderStatisticsAreTheWholeScanFilesBelowEachFolder) {
    TempTree t;
    for (const char* d : {"a", "a/b", "a/b/c", "a/e", "d", "d/f", "g", "g/h", "g/h/i"})
        t.Dir(d);
    const struct {
        const char* path;
        int64_t size;
    } files[] = {{"a/1.txt", 1},     {"a/b/2.TXT", 2},   {"a/b/c/3.Txt", 3}, {"a/b/c/4.jpg", 4},
                 {"a/5.jpg", 5},     {"a/e/6", 6},       {"a/e/7.deep", 7},  {"d/8.txt", 8},
                 {"d/f/9.JPG", 9},   {"d/f/10.log", 10}, {"11.txt", 11},     {"g/h/i/12.x", 12},
                 {"g/h/13.txt", 13}, {"g/14.x", 14},     {"a/b/15.log", 15}};
    for (const auto& f : files)
        t.File(f.path, f.size);
    // A second name is passed over wherever the walk meets it.
    ASSERT_EQ(::link(t.Path("a/b/c/3.Txt").c_str(), t.Path("g/h/3b.txt").c_str()), 0);

    // One thread and several must give the same records.
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TFolderAndExtInfo info;
        info.Threads = threads;
        ASSERT_TRUE(ScanTree(info, t.Root(), t.Root()).complete);
        for (int32_t i = 0; i < info.Folders.Count(); ++i) {
            const TFolderRec& folder = info.Folders.Items[i];
            // The closing separator keeps a folder from claiming the files of a sibling whose name
            // merely begins with its own.
            const std::string below = folder.Path.Str() + "/";
            const TExtensionBuffer& mine = *folder.Extensions;
            SCOPED_TRACE(below);
            int32_t records = 0;
            for (int32_t e = 0; e < info.Extensions.Count(); ++e) {
                const TExtensionRec& whole = info.Extensions.Items[e];
                // The whole scan's list serves as the yardstick: its rows below this folder, in
                // their order, are exactly what the folder's own list must hold.
                std::vector<std::string> expected;
                int64_t size = 0;
                for (int32_t f = 0; f < info.Extensions.Files(e).Count(); ++f) {
                    const std::string p = info.Extensions.Files(e).Items[f].Path.Str();
                    if (p.compare(0, below.size(), below) != 0) continue;
                    expected.push_back(p);
                    size += info.Extensions.Files(e).Items[f].Size;
                }
                const TExtensionRec* r = FindExt(mine, whole.Ext.Str());
                // An extension with no file below the folder must have no record there, not one
                // with a count of 0.
                if (expected.empty()) {
                    EXPECT_EQ(r, nullptr) << whole.Ext.Str();
                    continue;
                }
                ++records;
                ASSERT_NE(r, nullptr) << whole.Ext.Str();
                // The spelling is the folder's own: a folder whose first text file is 2.TXT shows
                // .TXT even if the whole scan met .txt earlier.
                EXPECT_EQ(r->Ext.View(), ExtractFileExt(expected.front()));
                EXPECT_EQ(r->Size, size);
                EXPECT_EQ(r->FileCount, static_cast<int32_t>(expected.size()));
                std::vector<std::string> got;
                // r points into mine.Items, so the difference is the record's index, which is what
                // Files takes.
                const TFileBuffer& list = mine.Files(static_cast<int32_t>(r - mine.Items));
                for (int32_t f = 0; f < list.Count(); ++f)
                    got.push_back(list.Items[f].Path.Str());
                EXPECT_EQ(got, expected) << whole.Ext.Str();
            }
            // Catches records the loop could not see, namely those for extensions that the whole
            // scan does not have.
            EXPECT_EQ(mine.Count(), records);
            // Strictly less, so two records whose extensions differ only in case would fail as
            // well as a wrong order.
            for (int32_t e = 1; e < mine.Count(); ++e)
                EXPECT_LT(
                    CollateTextIgnoreCase(mine.Items[e - 1].Ext.View(), mine.Items[e].Ext.View()),
                    0);
        }
    }
}

namespace {

// An extension buffer's records with their file lists, as made, then sorted.
std::string ExtensionRows(const TExtensionBuffer& b) {
    std::string out;
    for (int32_t e = 0; e < b.Count(); ++e) {
        const TExtensionRec& x = b.Items[e];
        out.append("  ext ").append(x.Ext.View());
        out.append(" " + std::to_string(x.Size) + " " + std::to_string(x.FileCount) + "\n");
        // The list is that of the buffer itself, so the sort below lasts, const or not: a second
        // dump of the same buffer would show the sorted order in both passes.
        TFileBuffer& files = b.Files(e);
        // The first pass writes the rows as the list was made, then the list is sorted and the
        // second pass writes them again. This compares both the walk's order and the order of ties
        // after sorting.
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t f = 0; f < files.Count(); ++f)
                out.append(pass ? "    sorted " : "    ")
                    .append(files.Items[f].Path.Str())
                    .append(" " + std::to_string(files.Items[f].Size) + "\n");
            files.Sort();
        }
    }
    return out;
}

// Folders come in buffer order, each followed by its extensions and their files, and the whole
// scan's records stand last. A single string comparison thus covers order, spelling, sizes and
// counts.
std::string Rows(const TFolderBuffer& folders, const TExtensionBuffer& whole) {
    std::string out;
    for (int32_t i = 0; i < folders.Count(); ++i) {
        const TFolderRec& r = folders.Items[i];
        out.append("folder ").append(r.Path.Str()).append(" " + std::to_string(r.Size) + "\n");
        out += ExtensionRows(*r.Extensions);
    }
    return out + "whole\n" + ExtensionRows(whole);
}

// The recursive walk of one folder as the records were first built: one
// AddFile per file into the folder and the whole scan, MergeExtensions after
// each sub-folder, so every folder holds its own copy of every file below it.
struct ReferenceWalk {
    TFolderBuffer Folders;
    TExtensionBuffer Extensions;
    std::vector<std::string> Progress;
    // Device and inode of each file with several names that has been counted; together they
    // identify a file whatever it is called.
    std::set<std::pair<dev_t, ino_t>> Linked;

    explicit ReferenceWalk(const std::string& root) {
        // -1 marks the root, which has no folder record. Its files go into the whole scan's
        // records only.
        Walk(root, -1);
        Folders.Sort();
    }
    std::string Rows() const { return ::Rows(Folders, Extensions); }

    // Returns the bytes at and below path and fills the folder record at index on the way. It
    // calls itself on meeting a sub-folder, before reading the next entry, which gives the same
    // order as the progress calls.
    int64_t Walk(const std::string& path, int32_t index) {
        Progress.push_back(path);
        // Set before the folder is opened, so one that cannot be read still has a named record,
        // with size 0.
        if (index >= 0) Folders.Items[index].Path = TPathText(path);
        DIR* d = ::opendir(path.c_str());
        if (d == nullptr) return 0;
        // Taken from the open folder, to be compared with the device of each entry.
        struct stat own;
        ::fstat(::dirfd(d), &own);
        int64_t total = 0;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string full = path + "/" + name;
            struct stat st;
            // lstat describes a link itself and not its target, which is what lets the next line
            // recognise and drop it.
            if (::lstat(full.c_str(), &st) != 0) continue;
            if (S_ISLNK(st.st_mode) || st.st_dev != own.st_dev) continue;
            int64_t size = 0;
            if (S_ISDIR(st.st_mode)) {
                Folders.Add();
                // The record is addressed by index from here on, as the walk below adds further
                // records to the same buffer.
                const int32_t child = Folders.LastIndex();
                size = Walk(full, child);
                Folders.Items[child].Size = size;
                // Done after the child is complete, so its extensions already include everything
                // further down and one merge per level is enough.
                if (index >= 0)
                    MergeExtensions(*Folders.Items[index].Extensions,
                                    *Folders.Items[child].Extensions);
            } else {
                // Files with a single name skip the set. For the others insert reports false from
                // the second name on, so the file belongs to whichever folder was met first.
                if (st.st_nlink > 1 && !Linked.insert({st.st_dev, st.st_ino}).second) continue;
                // Pipes and other special files count as files but add no bytes.
                size = S_ISREG(st.st_mode) ? st.st_size : 0;
                if (index >= 0) Folders.Items[index].Extensions->AddFile(TPathText(full), size);
                Extensions.AddFile(TPathText(full), size);
            }
            total += size;
        }
        ::closedir(d);
        return total;
    }
};

// Awkward names, equal sizes, several names of one file, links, an
// unreadable folder, folders that hold only folders.
void MakeAwkwardTree(TempTree& t) {
    // "a/only" holds no files of its own, so its statistics come entirely from "deeper".
    for (const char* d : {"a", "a/b", "a/b/c", "a/only", "a/only/deeper", "d e", "d e/\xFF\xFE",
                          "locked", "z.dir", "z.dir/.hidden"})
        t.Dir(d);
    // Many sizes are 5 on purpose of the ties: with equal sizes, a wrong starting order survives
    // the sort and becomes visible.
    const struct {
        const char* path;
        int64_t size;
    } files[] = {{"a/1.txt", 5},
                 {"a/b/2.TXT", 5},
                 {"a/b/c/3.Txt", 5},
                 {"a/b/c/archive.tar.gz", 70},
                 {"a/only/deeper/x.", 5},
                 {"a/noext", 5},
                 {"d e/space name.txt", 9},
                 {"d e/\xFF\xFE/bad\xC3.\xC3\xA9t\xC3\xA9", 1},
                 {"d e/\xFF\xFE/ok.\xC3\x89T\xC3\x89", 2},
                 {"d e/new\nline.log", 5},
                 {"locked/secret.txt", 1000},
                 {"z.dir/.hidden/.profile", 5},
                 {"z.dir/.hidden/a.tar.GZ", 70},
                 {"top.LOG", 5},
                 {"top.log", 5}};
    for (const auto& f : files)
        t.File(f.path, f.size);
    // The two names lie in different folders, so which folder gets the 5 bytes depends on the
    // order of the walk, and both walks must agree on it. A failed ASSERT returns from this
    // function only, not from the test that called it.
    ASSERT_EQ(::link(t.Path("a/b/c/3.Txt").c_str(), t.Path("d e/3 again.txt").c_str()), 0);
    ASSERT_EQ(::link(t.Path("top.log").c_str(), t.Path("z.dir/top.log").c_str()), 0);
    t.Link("a/b", "d e/to b");
    t.Fifo("a/b/pipe.fifo");
    ::chmod(t.Path("locked").c_str(), 0);
}

} // namespace

// The records that come from the runs are those that copying every file into
// each folder gives: every folder, extension record and file row, in the same
// order, ties among equal sizes included, whatever the number of threads.
TEST(Scan, GivesTheRecordsOfCopyingEveryFileIntoEachFolder) {
    const struct {
        const char* name;
        // A plain function pointer, which works for the lambda below because it captures nothing.
        void (*make)(TempTree&);
    } trees[] = {
        {"awkward names", MakeAwkwardTree},
        // More extensions than the walk keeps in order as it goes (4096):
        // folders that end before and after that many are met, one
        // extension spelt in two cases.
        {"thousands of extensions",
         [](TempTree& t) {
             // The 4500 files use 4400 numbered extensions. From i = 4400 on they repeat, but in
             // another sub-folder: f.0 is made in "a" for i = 0 and in "c" for i = 4400, so no
             // file is overwritten.
             for (const char* d : {"first", "many", "many/a", "many/b", "many/c", "last"})
                 t.Dir(d);
             // The same extension returns as .z9 in "last", so the two spellings have to meet in
             // one record across the thousands in between.
             t.File("first/x.Z9", 3);
             t.File("first/y.b", 3);
             for (int i = 0; i < 4500; ++i)
                 t.File(std::string("many/") + "abc"[i % 3] + "/f." + std::to_string(i % 4400),
                        i % 11);
             t.File("last/z.z9", 3);
             t.File("last/w.b", 7);
         }},
    };
    for (const auto& tree : trees) {
        SCOPED_TRACE(tree.name);
        TempTree t;
        tree.make(t);
        // Covers the reference walk and the scans alike, so "locked" is unreadable to both.
        // Declared after the tree, it ends before the tree is destroyed.
        WithoutReadOverride unprivileged;
        const ReferenceWalk ref(t.Root());
        const std::string expected = ref.Rows();
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(threads);
            TFolderAndExtInfo info;
            info.Threads = threads;
            const ScanResult r = ScanTree(info, t.Root(), t.Root());
            ASSERT_TRUE(r.complete);
            // The progress calls must keep the order of the plain walk even when several threads
            // do the reading.
            EXPECT_EQ(r.progress, ref.Progress);
            EXPECT_EQ(Rows(info.Folders, info.Extensions), expected);
        }
    }
}

// A list asked for before the records are put in size order stays the one
// made; one asked for after is made from the same run.
TEST(Scan, FileListsBeforeAndAfterSortBySize) {
    TempTree t;
    MakeAwkwardTree(t);
    WithoutReadOverride unprivileged;
    // Not const, as its extension buffers are sorted in place below, just like those of the scan.
    ReferenceWalk ref(t.Root());
    TFolderAndExtInfo info;
    ASSERT_TRUE(info.Scan(t.Root()));
    ASSERT_EQ(info.Folders.Count(), ref.Folders.Count());
    const auto rowsInSizeOrder = [](TExtensionBuffer& b) {
        b.SortBySize();
        return ExtensionRows(b);
    };
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        TExtensionBuffer& mine = *info.Folders.Items[i].Extensions;
        // Every other folder has its first list made before the sort.
        if (i % 2 == 0 && mine.Count() > 0) mine.Files(0).Sort();
        EXPECT_EQ(rowsInSizeOrder(mine), rowsInSizeOrder(*ref.Folders.Items[i].Extensions))
            << info.Folders.Items[i].Path.Str();
    }
    // Makes one list before the sort moves the records; it must still belong to the same extension
    // afterwards. The other lists are first asked for after the sort.
    info.Extensions.Files(info.Extensions.Count() - 1);
    EXPECT_EQ(rowsInSizeOrder(info.Extensions), rowsInSizeOrder(ref.Extensions));
}

// A scan stopped at any folder leaves nothing, and the next scan of the same
// engine gives the full records: nothing of the stopped one's runs remains.
TEST(Scan, StoppedScanLeavesNothingForTheNextOne) {
    TempTree t;
    MakeAwkwardTree(t);
    WithoutReadOverride unprivileged;
    const ReferenceWalk ref(t.Root());
    const std::string expected = ref.Rows();
    for (const int threads : {1, 4}) {
        // The reference made one progress entry per folder entered, the root and the unreadable
        // one included, so this range tries every point at which a scan can be stopped.
        for (size_t stopAt = 1; stopAt <= ref.Progress.size(); ++stopAt) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stop at " + std::to_string(stopAt));
            TFolderAndExtInfo info;
            info.Threads = threads;
            size_t calls = 0;
            info.OnProgress = [&](TFolderAndExtInfo&, std::string_view, bool& stop) {
                if (++calls == stopAt) stop = true;
            };
            EXPECT_FALSE(info.Scan(t.Root()));
            EXPECT_EQ(info.Folders.Count(), 0);
            EXPECT_EQ(info.Extensions.Count(), 0);
            EXPECT_EQ(info.TotalSize(), 0);
            info.OnProgress = nullptr;
            // Run on the engine that was just stopped, as a new one could not show leftovers.
            ASSERT_TRUE(info.Scan(t.Root()));
            EXPECT_EQ(Rows(info.Folders, info.Extensions), expected);
        }
    }
}

// No memory for a list: std::bad_alloc reaches the caller, and the record is
// as it was, so that asking again later can still make it.
TEST(Scan, FileListWithoutMemoryThrowsAndLeavesTheRecord) {
    if (kSanitizerShadowMemory)
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit";
    TempTree t;
    t.Dir("many");
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i)
        t.File("many/f" + std::to_string(i) + ".dat", i % 7);
    TFolderAndExtInfo info;
    info.Threads = 1;
    ASSERT_TRUE(info.Scan(t.Root()));
    ASSERT_EQ(info.Folders.Count(), 1);
    TExtensionBuffer& many = *info.Folders.Items[0].Extensions;
    ASSERT_EQ(many.Count(), 1);
    // The limit on address space and the used-up heap would spoil everything that follows, so they
    // are confined to a child process that reports through its exit code.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No room beyond what the process holds now, and the heap's free
        // memory taken in small blocks: the list of 20,000 files (over
        // 300 KB in one block) cannot be made.
        std::vector<void*> hold;
        // Room for about a million pointers is taken before the limit is set, so that push_back
        // needs no memory of its own later.
        hold.reserve(1 << 20);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            // 0 stands for "could not be read" and leads to exit code 2 below, instead of a limit
            // computed from nothing.
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        // The first number in statm is the process's total size in pages. With 5000 pages of 4096
        // bytes the limit would be 20,480,000 plus 65,536 bytes.
        const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (64 << 10);
        const struct rlimit lim { limit, limit };
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(2);
        // Ends when malloc gives nothing more, or when hold is full and would have to grow.
        while (hold.size() < hold.capacity())
            if (void* p = std::malloc(4096))
                hold.push_back(p);
            else
                break;
        // Every way out is _exit, which runs no destructors: leaving normally would let the
        // child's copy of the tree object act on the files the parent still needs.
        try {
            many.Files(0);
        } catch (const std::bad_alloc&) {
            ::_exit(many.Items[0].MadeFiles() == nullptr && many.Items[0].FileCount == kFiles ? 0
                                                                                            : 3);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: made anyway, 2: no limit set, 3: record changed";
    // The parent's memory was never limited, so the same request succeeds here, on the same
    // record.
    EXPECT_EQ(many.Files(0).Count(), kFiles);
}

// A folder that may be listed but not searched: its entries cannot be
// stat-ed. The folder is an error of the scan, named with the system's
// reason; what could be read still counts, and its sub-folders, known from
// the listing, keep records of their own (which cannot be opened either).
TEST(Scan, FolderListedButNotSearchableIsNotFullyRead) {
    TempTree t;
    t.Dir("p");
    t.Dir("p/noexec");
    t.Dir("p/noexec/sub");
    t.File("p/noexec/c.txt", 300);
    t.File("p/ok.txt", 5);
    ::chmod(t.Path("p/noexec").c_str(), 0644);
    const std::string result = AsNobody(t, [&]() -> std::string {
        // Problems are gathered as text and handed back, so that one run can report several of
        // them and the check happens outside the restricted call.
        std::string failures;
        for (const int threads : {1, 4}) {
            TFolderAndExtInfo info;
            info.Threads = threads;
            if (!info.Scan(t.Path("p"))) failures += "stopped; ";
            // Only ok.txt counts. The 300 bytes of c.txt are out of reach, since its size cannot
            // be asked for.
            if (info.TotalSize() != 5)
                failures += "total " + std::to_string(info.TotalSize()) + "; ";
            std::string errors;
            // The temporary root is cut off each path, which leaves names that are the same in
            // every run.
            for (const TScanError& e : info.Errors())
                errors += e.Path.substr(t.Root().size()) + " " + std::strerror(e.Error) + "; ";
            // The parent's error comes before its sub-folder's, for one thread and for four.
            const std::string expected = "/p/noexec " + std::string(std::strerror(EACCES)) +
                                         "; /p/noexec/sub " + std::strerror(EACCES) + "; ";
            if (errors != expected) failures += "errors: " + errors + "; ";
            if (info.Folders.Count() != 2)
                failures += "folders " + std::to_string(info.Folders.Count());
        }
        return failures;
    });
    EXPECT_EQ(result, "");
}

// The counts a progress display reads: at the k-th folder entered, k folders
// and the files met before it; after the scan, every folder, every file
// once (a second name of a file is not counted again) and the total.
TEST(Scan, CountsWhileScanning) {
    TempTree t;
    t.Dir("a");
    t.Dir("a/b");
    t.Dir("c");
    t.File("top.txt", 7);
    t.File("a/one.bin", 100);
    t.File("a/b/two.bin", 20);
    t.File("c/three", 3);
    // Five names for four files: the bytes are 7 + 100 + 20 + 3 = 130, and counting this one again
    // would make 230.
    ASSERT_EQ(::link(t.Path("a/one.bin").c_str(), t.Path("c/again.bin").c_str()), 0);
    TFolderAndExtInfo info;
    info.Threads = 1;
    std::vector<TScanCounts> seen;
    info.OnProgress = [&](TFolderAndExtInfo& sender, std::string_view, bool&) {
        seen.push_back(sender.Counts());
    };
    ASSERT_TRUE(info.Scan(t.Root()));
    ASSERT_EQ(seen.size(), 4u);
    for (size_t k = 0; k < seen.size(); ++k) {
        // The folder being entered is already included, so the root's call sees 1.
        EXPECT_EQ(seen[k].Folders, static_cast<int64_t>(k + 1));
        if (k == 0) {
            EXPECT_EQ(seen[k].Files, 0);
            EXPECT_EQ(seen[k].Bytes, 0);
        } else {
            // "a" and "c" may be listed in either order, so the values in between are not fixed;
            // they must only never fall and never pass the final ones.
            EXPECT_GE(seen[k].Files, seen[k - 1].Files);
            EXPECT_GE(seen[k].Bytes, seen[k - 1].Bytes);
        }
        EXPECT_LE(seen[k].Files, 4);
        EXPECT_LE(seen[k].Bytes, 130);
    }
    const TScanCounts end = info.Counts();
    EXPECT_EQ(end.Folders, 4);
    EXPECT_EQ(end.Files, 4);
    EXPECT_EQ(end.Bytes, 130);
    EXPECT_EQ(end.Bytes, info.TotalSize());
}

// Extension records are in the locale's order with case ignored (the root
// order here), and records of equal size keep from it what the size sort
// leaves: the scan's, a folder's, and those filled file by file alike.
TEST(Scan, EqualSizedExtensionsFollowTheLocaleOrder) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int64_t>> files;
        std::vector<std::string> byName; // before the size sort
        // Largest first. Among equal sizes these cases come out in reverse name order: .e, .é, .f
        // becomes .f, .é, .e. A wrong order before the sort would therefore show after it too.
        std::vector<std::string> bySize;
    } cases[] = {
        {"accented letter",
         {{"a.\xC3\xA9", 5}, {"b.f", 5}},
         {".\xC3\xA9", ".f"},
         {".f", ".\xC3\xA9"}},
        {"letter case", {{"a.B", 5}, {"b.a", 5}}, {".a", ".B"}, {".B", ".a"}},
        {"accent after its letter",
         {{"a.f", 5}, {"b.\xC3\xA9", 5}, {"c.e", 5}},
         {".e", ".\xC3\xA9", ".f"},
         {".f", ".\xC3\xA9", ".e"}},
        {"umlaut with its letter",
         {{"a.z", 5}, {"b.\xC3\xA4", 5}},
         {".\xC3\xA4", ".z"},
         {".z", ".\xC3\xA4"}},
        {"size first", {{"a.\xC3\xA9", 9}, {"b.f", 5}}, {".\xC3\xA9", ".f"}, {".\xC3\xA9", ".f"}},
        {"no extension first", {{"a", 5}, {"b.a", 5}}, {"", ".a"}, {".a", ""}},
    };
    const auto exts = [](const TExtensionBuffer& b) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < b.Count(); ++i)
            v.push_back(b.Items[i].Ext.Str());
        return v;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree t;
        t.Dir("d");
        // Filled by AddFile alone, without a scan, to check that this route puts the records in
        // the same order.
        TExtensionBuffer byFile;
        for (const auto& [name, size] : c.files) {
            t.File("d/" + name, size);
            byFile.AddFile(TPathText(t.Path("d/" + name)), size);
        }
        TFolderAndExtInfo info;
        ASSERT_TRUE(ScanTree(info, t.Root(), t.Root()).complete);
        ASSERT_EQ(info.Folders.Count(), 1);
        // All files lie in "d", so the whole scan, the folder and the hand-filled buffer must hold
        // the same extensions.
        TExtensionBuffer* buffers[] = {&info.Extensions, info.Folders.Items[0].Extensions, &byFile};
        for (TExtensionBuffer* b : buffers) {
            EXPECT_EQ(exts(*b), c.byName);
            // Replaces the name order for good, which is why byName is checked first.
            b->SortBySize();
            EXPECT_EQ(exts(*b), c.bySize);
        }
    }
}
