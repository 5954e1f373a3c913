#include "TempTree.h"
#include "platform/DirectorySearch.h"
#include "platform/ListingCursor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

TEST(TDirectorySearch, EntryThatVanishesBetweenListingAndStatIsPassedOver) {
    TempTree t;
    for (const char* f : {"a", "b", "c", "d"})
        t.File(f, 1);
    TDirectorySearch s;
    ASSERT_EQ(s.Open(t.Root().c_str()), 0);
    TDirEntry e;
    ASSERT_TRUE(s.Next(e)); // the listing of this small folder is now read
    const std::string first(e.Name);
    std::set<std::string> removed;
    for (const char* f : {"a", "b", "c", "d"})
        if (first != f) {
            ::unlink(t.Path(f).c_str());
            removed.insert(f);
        }
    while (s.Next(e))
        ADD_FAILURE() << "vanished entry reported: " << e.Name;
}

TEST(TDirectorySearch, KindsOfEntries) {
    TempTree t;
    t.Dir("sub");
    t.File("file", 42);
    t.Link("sub", "link");
    t.Fifo("fifo");
    TDirectorySearch s;
    ASSERT_EQ(s.Open(t.Root().c_str()), 0);
    TDirEntry e;
    std::set<std::string> seen;
    while (s.Next(e)) {
        const std::string n(e.Name);
        seen.insert(n);
        if (n == "sub") {
            EXPECT_TRUE(e.IsDir && !e.IsReparse);
        }
        if (n == "file") {
            EXPECT_TRUE(!e.IsDir && !e.IsReparse && e.Size == 42);
        }
        if (n == "link") {
            EXPECT_TRUE(e.IsReparse);
        }
        if (n == "fifo") {
            EXPECT_TRUE(!e.IsDir && !e.IsReparse && e.Size == 0);
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"sub", "file", "link", "fifo"})) << "no . or ..";
    TDirectorySearch child;
    EXPECT_EQ(child.OpenChild(s, "sub"), 0);
    EXPECT_NE(child.OpenChild(s, "link"), 0) << "a link is never followed";
    EXPECT_NE(child.OpenChild(s, "file"), 0);
    TDirectorySearch missing;
    EXPECT_NE(missing.Open(t.Path("nothing").c_str()), 0);
    EXPECT_FALSE(missing.Next(e));
}

TEST(TDirectorySearch, LargeFolderIsListedWhole) {
    TempTree t;
    constexpr int kFiles = 3000; // several reads, the buffer growing between them
    for (int i = 0; i < kFiles; ++i)
        t.File("file-with-a-longish-name-" + std::to_string(i), i);
    TDirectorySearch s;
    ASSERT_EQ(s.Open(t.Root().c_str()), 0);
    TDirEntry e;
    int count = 0;
    int64_t sum = 0;
    while (s.Next(e)) {
        ++count;
        sum += e.Size;
    }
    EXPECT_EQ(count, kFiles);
    EXPECT_EQ(sum, int64_t{kFiles} * (kFiles - 1) / 2);
}

// What each kind of entry is, with every entry stat-ed and with only those
// that the listing's type leaves open: a folders-only search must still tell
// a link and a mount point from a folder.
TEST(TDirectorySearch, KindsWithAndWithoutStatOfFiles) {
    TempTree t;
    t.Dir("sub");
    t.Dir("bound");
    t.File("file", 42);
    t.Link("sub", "link");
    t.Fifo("fifo");
    const bool bound = t.BindMount(t.Path("sub"), "bound");
    struct Expect {
        bool IsDir, IsReparse;
        int64_t Size; // with every entry stat-ed
    };
    const std::map<std::string, Expect> expected{{"sub", {true, false, 0}},
                                                 {"bound", {true, bound, 0}},
                                                 {"file", {false, false, 42}},
                                                 {"link", {false, true, 0}},
                                                 {"fifo", {false, false, 0}}};
    for (const bool foldersOnly : {false, true}) {
        TDirectorySearch s;
        s.SetFoldersOnly(foldersOnly);
        ASSERT_EQ(s.Open(t.Root().c_str()), 0);
        std::map<std::string, TDirEntry> listed;
        for (TDirEntry e; s.Next(e);)
            listed[std::string(e.Name)] = e;
        ASSERT_EQ(listed.size(), expected.size());
        for (const auto& [name, x] : expected) {
            const TDirEntry& e = listed.at(name);
            EXPECT_EQ(e.IsDir, x.IsDir) << name << " folders only " << foldersOnly;
            EXPECT_EQ(e.IsReparse, x.IsReparse) << name << " folders only " << foldersOnly;
            if (!foldersOnly) {
                EXPECT_EQ(e.Size, x.Size) << name;
            }
        }
    }
    if (!bound) GTEST_SKIP() << "bind mounts are refused here; the rest checked";
}

// A folder that may be listed but not searched: its entries cannot be
// stat-ed. A folders-only search still names the files, which shows that it
// took their kind from the listing; a full search passes them over and keeps
// the sub-folder, whose kind the listing also gives.
TEST(TDirectorySearch, FoldersOnlyTakesTheKindFromTheListing) {
    TempTree t;
    t.Dir("listable");
    t.Dir("listable/sub");
    for (int i = 0; i < 50; ++i)
        t.File("listable/f" + std::to_string(i), i);
    ::chmod(t.Path("listable").c_str(), 0400);
    WithoutReadOverride asUser;
    for (const bool foldersOnly : {false, true}) {
        TDirectorySearch s;
        s.SetFoldersOnly(foldersOnly);
        ASSERT_EQ(s.Open(t.Path("listable").c_str()), 0);
        int files = 0, folders = 0;
        for (TDirEntry e; s.Next(e);)
            (e.IsDir ? folders : files)++;
        EXPECT_EQ(folders, 1) << foldersOnly;
        EXPECT_EQ(files, foldersOnly ? 50 : 0) << foldersOnly;
    }
    ::chmod(t.Path("listable").c_str(), 0700);
}

// The extension comes with each entry, found where the listing is made:
// by the search itself, or by a reader of the read-ahead.
TEST(TDirectorySearch, EntriesCarryTheirExtension) {
    const std::map<std::string, std::string> cases{
        {"plain", ""},          {"a.txt", ".txt"},       {"a.tar.gz", ".gz"},
        {".hidden", ".hidden"}, {"dot.", "."},           {"\xC3\xA4.\xC3\x84RGER", ".\xC3\x84RGER"},
        {"sub.d", ".d"},        {std::string(200, 'x') + ".long", ".long"}};
    TempTree t;
    for (const auto& [name, ext] : cases)
        name == "sub.d" ? t.Dir(name) : t.File(name, 1);
    const auto check = [&](auto& s, bool ahead) {
        size_t seen = 0;
        for (TDirEntry e; s.Next(e); ++seen) {
            const std::string name(e.Name);
            ASSERT_TRUE(cases.count(name)) << name;
            EXPECT_EQ(e.Ext(), cases.at(name)) << name << " read ahead " << ahead;
            EXPECT_EQ(e.ExtHash, ExtensionHash(cases.at(name))) << name << " read ahead " << ahead;
        }
        EXPECT_EQ(seen, cases.size()) << ahead;
    };
    {
        TDirectorySearch s;
        ASSERT_EQ(s.Open(t.Root().c_str()), 0);
        check(s, false);
    }
    TFolderReadAhead readAhead(2, [] { return false; });
    TListingCursor s;
    ASSERT_EQ(s.Open(t.Root().c_str(), readAhead), 0);
    check(s, true);
}

// A cursor opens a sub-folder only from the entry its parent gave last: the
// read-ahead has that listing ready, and no other.
TEST(ReadAhead, CursorOpensOnlyTheSubFolderItsParentGaveLast) {
    TempTree t;
    t.Dir("a");
    t.File("a/inner", 3);
    t.Dir("b");
    t.File("file", 1);
    TFolderReadAhead readAhead(2, [] { return false; });
    TListingCursor root;
    ASSERT_EQ(root.Open(t.Root().c_str(), readAhead), 0);
    std::set<std::string> seen;
    for (TDirEntry e; root.Next(e);) {
        const std::string name(e.Name);
        seen.insert(name);
        TListingCursor child;
        if (name == "file") {
            EXPECT_EQ(child.OpenChild(root, "file"), ENOTDIR);
            continue;
        }
        EXPECT_EQ(child.OpenChild(root, name == "a" ? "b" : "a"), ENOTDIR) << name;
        ASSERT_EQ(child.OpenChild(root, name.c_str()), 0) << name;
        std::vector<std::string> inner;
        for (TDirEntry c; child.Next(c);)
            inner.emplace_back(c.Name);
        EXPECT_EQ(inner, name == "a" ? std::vector<std::string>{"inner"} : std::vector<std::string>{});
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "file"}));
    TListingCursor closed, child;
    EXPECT_EQ(child.OpenChild(closed, "a"), EBADF);
    TListingCursor missing;
    EXPECT_NE(missing.Open(t.Path("nothing").c_str(), readAhead), 0);
    TDirEntry e;
    EXPECT_FALSE(missing.Next(e));
}
