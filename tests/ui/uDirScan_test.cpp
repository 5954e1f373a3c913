#include "../core/TempTree.h"
#include "ui/uDirScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Names = std::vector<std::string>;

bool CanOpen(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

std::set<std::string> AsSet(const Names& v) {
    return {v.begin(), v.end()};
}

std::set<std::string> SubFolders(const std::string& path, uint8_t options) {
    Names names;
    GetSubFolders(path, names, options);
    return AsSet(names);
}

// A folder of every kind of entry that the tree meets.
struct MixedTree {
    TempTree t;
    MixedTree() {
        for (const char* d : {"A", ".hidden", "sp ace", "new\nline", "\xff\xfe", "colon:name"})
            t.Dir(d);
        t.Dir("A/inner");
        t.File("file", 10);
        t.File(".dotfile", 1);
        t.Link("A", "link-to-dir");
        t.Link("file", "link-to-file");
        t.Link("nowhere", "dangling");
    }
    const std::set<std::string> folders{"A",         ".hidden",  "sp ace",
                                        "new\nline", "\xff\xfe", "colon:name"};
};

} // namespace

TEST(uDirScan, SubFolderNamesSkipLinksAndKeepHiddenAndOddNames) {
    MixedTree m;
    EXPECT_EQ(SubFolders(m.t.Root(), gfNamesOnly), m.folders);
    EXPECT_EQ(SubFolders(m.t.Root() + "/", gfNamesOnly), m.folders);
}

TEST(uDirScan, SubFolderFullPaths) {
    MixedTree m;
    std::set<std::string> expected;
    for (const auto& n : m.folders)
        expected.insert(m.t.Path(n));
    EXPECT_EQ(SubFolders(m.t.Root(), 0), expected);
    EXPECT_EQ(SubFolders(m.t.Root() + "/", 0), expected);
}

TEST(uDirScan, RootIsJoinedWithoutDoubledSeparator) {
    Names paths;
    GetSubFolders("/", paths, 0);
    ASSERT_FALSE(paths.empty());
    for (const auto& p : paths)
        EXPECT_TRUE(p.size() > 1 && p[0] == '/' && p[1] != '/') << p;
}

TEST(uDirScan, RecursiveWalkIsDepthFirst) {
    TempTree t;
    for (const char* d : {"A", "A/B", "A/B/deep", "C", "C/D"})
        t.Dir(d);
    Names paths;
    GetSubFolders(t.Root(), paths, gfRecursive);
    ASSERT_EQ(AsSet(paths), (std::set<std::string>{t.Path("A"), t.Path("A/B"), t.Path("A/B/deep"),
                                                   t.Path("C"), t.Path("C/D")}));
    // Whatever order the file system gives A and C, each folder comes right
    // before everything below it.
    for (const char* top : {"A", "C"}) {
        const auto at = std::find(paths.begin(), paths.end(), t.Path(top)) - paths.begin();
        const size_t below = std::string(top) == "A" ? 2 : 1;
        for (size_t k = 1; k <= below; ++k)
            EXPECT_EQ(paths[at + k].rfind(t.Path(top) + "/", 0), 0u) << paths[at + k];
    }
    Names names;
    GetSubFolders(t.Root(), names, gfRecursive | gfNamesOnly);
    EXPECT_EQ(AsSet(names), (std::set<std::string>{"A", "B", "deep", "C", "D"}));
}

TEST(uDirScan, GetSubFoldersAppends) {
    TempTree t;
    t.Dir("x");
    Names names{"kept"};
    GetSubFolders(t.Root(), names, gfNamesOnly);
    EXPECT_EQ(names, (Names{"kept", "x"}));
}

TEST(uDirScan, HasSubFolders) {
    TempTree t;
    for (const char* d : {"files", "links", "one", "hidden", "hidden/.h", "one/sub", "locked",
                          "locked/sub", "mounted", "mounted/mp"})
        t.Dir(d);
    t.File("files/a", 1);
    t.File("files/b", 2);
    t.Link("../one", "links/l1");
    t.Link("../files", "links/l2");
    ::chmod(t.Path("locked").c_str(), 0);
    const bool mounted = t.MountTmpfs("mounted/mp");
    WithoutReadOverride noOverride;

    const struct {
        std::string path;
        bool expected;
    } cases[] = {
        {t.Path("files"), false},
        {t.Path("links"), false},
        {t.Path("one"), true},
        {t.Path("one/"), true},
        {t.Path("hidden"), true},
        {t.Path("missing"), false},
        {t.Path("files/a"), false},
        {"", false},
        {t.Path("locked"), CanOpen(t.Path("locked"))}, // false unless privileges override
        {t.Path("mounted"), !mounted},                 // a mount point counts as a link
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasSubFolders(c.path), c.expected) << c.path;
}

TEST(uDirScan, StopEndsOnlyTheFolderWhereItWasSet) {
    TempTree t;
    for (const char* d : {"A", "A/a1", "A/a2", "A/a3", "C", "C/c1", "E", "G", "K"})
        t.Dir(d);
    for (const char* f : {"A/f1", "A/f2", "C/g1", "C/g2"})
        t.File(f, 1);
    std::set<std::string> folders, files;
    int foldersInA = 0, filesInC = 0;
    EnumDirectory(
        t.Root(), true, 7,
        [&](std::string_view path, std::string_view full, const TSearchRec&, int32_t user,
            bool& stop) {
            EXPECT_EQ(user, 7);
            folders.insert(std::string(full));
            if (path == t.Path("A")) {
                ++foldersInA;
                stop = true;
            }
        },
        [&](std::string_view path, std::string_view full, const TSearchRec&, int32_t, bool& stop) {
            files.insert(std::string(full));
            if (path == t.Path("C")) {
                ++filesInC;
                stop = true;
            }
        });
    EXPECT_EQ(foldersInA, 1);
    EXPECT_EQ(filesInC, 1);
    // The root's listing went on after A's stopped, whatever the order.
    for (const char* d : {"A", "C", "E", "G", "K"})
        EXPECT_TRUE(folders.count(t.Path(d))) << d;
}

TEST(uDirScan, CallbackErrorReachesTheCaller) {
    TempTree t;
    t.Dir("A");
    t.Dir("A/B");
    EXPECT_THROW(EnumDirectory(
                     t.Root(), true, 0,
                     [](std::string_view, std::string_view, const TSearchRec& r, int32_t, bool&) {
                         if (r.Name == "B") throw std::runtime_error("callback");
                     },
                     nullptr),
                 std::runtime_error);
}

// Deeper than the usual limit of 1024 open descriptors: every level of the
// walk holds one, and the walk must still reach the bottom.
TEST(uDirScan, VeryDeepTree) {
    TempTree t;
    constexpr int kDepth = 1500;
    int fd = ::open(t.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    if (low.rlim_max > 1024) low.rlim_cur = 1024;
    ::setrlimit(RLIMIT_NOFILE, &low);
    Names names;
    GetSubFolders(t.Root(), names, gfRecursive | gfNamesOnly);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    if (saved.rlim_max >= kDepth + 64)
        EXPECT_EQ(names.size(), static_cast<size_t>(kDepth));
    else
        EXPECT_LE(names.size(), static_cast<size_t>(kDepth));
}
