// The folder search over a scan file's tree: a walk sees in it what it sees
// on the file system that the file was written from, folder by folder and in
// the same order; and each mark of the file becomes what the scan's rules make of it.
#include "scanfile/ScanFileReader.h"
#include "scanfile/ScanFileSearch.h"

#include "platform/DirectorySearch.h"

#include "ScanFileWalk.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct TSeen {
    std::string Name;
    bool IsDir, IsReparse;
    int64_t Size;
    bool operator==(const TSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSeen& s) {
    return out << s.Name << (s.IsDir ? "/" : "") << (s.IsReparse ? "@" : "") << "=" << s.Size;
}

// Walks both searches side by side, as the scan would, and compares each folder.
void Compare(const TScanFileTree& tree, TDirectorySearch& live, TScanFileSearch& file,
             const std::string& path) {
    SCOPED_TRACE(path);
    std::vector<TSeen> liveSeen, fileSeen;
    TDirEntry l;
    while (live.Next(l)) liveSeen.push_back({std::string(l.Name), l.IsDir, l.IsReparse, l.Size});
    TScanFileDirEntry f;
    // Sub-folders open after the whole listing, as a walk that lists first does.
    std::vector<TScanFileDirEntry> folders;
    while (file.Next(f)) {
        fileSeen.push_back({std::string(f.Name), f.IsDir, f.IsReparse, f.Size});
        if (f.IsDir && !f.IsReparse) folders.push_back(f);
    }
    ASSERT_EQ(fileSeen, liveSeen);
    size_t next = 0;
    for (const TSeen& s : liveSeen) {
        if (!s.IsDir || s.IsReparse) continue;
        TDirectorySearch liveChild;
        const int liveResult = liveChild.OpenChild(live, s.Name.c_str());
        TScanFileSearch fileChild(tree);
        const int fileResult = fileChild.OpenChild(folders[next++]);
        EXPECT_EQ(fileResult != 0, liveResult != 0);
        if (liveResult != 0) {
            EXPECT_FALSE(fileChild.Next(f)) << "a folder that could not be read lists nothing";
            continue;
        }
        Compare(tree, liveChild, fileChild, path + "/" + s.Name);
    }
}

TEST(ScanFileSearch, WalksTheTreeAsTheFileSystemWasWalked) {
    TempTree t;
    t.Dir("a");
    t.Dir("a/b");
    t.Dir("a/b/c");
    t.Dir("empty");
    t.Dir("locked");
    t.File("locked/hidden", 5);
    t.File("a/one.txt", 5);
    t.File("a/b/ten", 10);
    t.File("a/b/c/big", 5ll << 30);
    t.File("name with\nnewline", 3);
    t.File("bad\xff", 4);
    t.Link("a", "to-a");
    t.Fifo("pipe");
    t.Dir("mnt");
    const bool mounted = t.MountTmpfs("mnt");
    if (mounted) t.File("mnt/inside", 100);
    ::chmod(t.Path("locked").c_str(), 0);

    TempTree out;
    std::string error;
    {
        WithoutReadOverride noOverride;
        ASSERT_TRUE(WriteScanOf(t.Root(), out.Path("s.json"), error)) << error;
    }
    TScanFileTree tree;
    TScanFileError readError;
    ASSERT_TRUE(ReadScanFile(out.Path("s.json"), tree, readError)) << readError.Text();

    WithoutReadOverride noOverride;
    TDirectorySearch live;
    ASSERT_EQ(live.Open(t.Root().c_str()), 0);
    TScanFileSearch file(tree);
    ASSERT_EQ(file.Open(), 0);
    Compare(tree, live, file, ".");
}

TEST(ScanFileSearch, MarksOfTheFileBecomeTheScansRules) {
    const std::string text =
        "[1,2,{\"progname\":\"gdu\"},[{\"name\":\"/r\",\"dev\":5},"
        "{\"name\":\"plain\",\"asize\":10,\"dsize\":4096},"
        "{\"name\":\"link\",\"asize\":3,\"notreg\":true},"
        "{\"name\":\"other\",\"asize\":7,\"excluded\":\"otherfs\"},"
        "{\"name\":\"skipped\",\"asize\":8,\"excluded\":\"pattern\"},"
        "{\"name\":\"again\",\"asize\":9,\"ino\":44,\"hlnkc\":true},"
        "{\"name\":\"counted\",\"asize\":6,\"ino\":45,\"nlink\":3},"
        "[{\"name\":\"sub\",\"asize\":4096,\"dev\":6,\"read_error\":true},{\"name\":\"x\",\"asize\":1}]]]";
    TScanFileTree tree;
    TScanFileError error;
    ASSERT_TRUE(ParseScanFile(text, "t", tree, error)) << error.Text();
    struct TWant {
        const char* Name;
        bool IsDir, IsReparse, IsLinkRepeat;
        int64_t Size;
        uint64_t Dev, Ino;
        uint32_t NLink;
    } want[] = {
        {"plain", false, false, false, 10, 5, 0, 1},
        {"link", false, true, false, 0, 5, 0, 1},
        {"other", true, true, false, 0, 5, 0, 1},
        {"skipped", false, true, false, 0, 5, 0, 1},
        {"again", false, false, true, 9, 5, 44, 2},
        {"counted", false, false, false, 6, 5, 45, 3},
        {"sub", true, false, false, 0, 6, 0, 1},
    };
    TScanFileSearch root(tree);
    ASSERT_EQ(root.Open(), 0);
    TScanFileDirEntry e;
    for (const TWant& w : want) {
        SCOPED_TRACE(w.Name);
        ASSERT_TRUE(root.Next(e));
        EXPECT_EQ(e.Name, w.Name);
        EXPECT_EQ(e.IsDir, w.IsDir);
        EXPECT_EQ(e.IsReparse, w.IsReparse);
        EXPECT_EQ(e.IsLinkRepeat, w.IsLinkRepeat);
        EXPECT_EQ(e.Size, w.Size);
        EXPECT_EQ(e.Dev, w.Dev);
        EXPECT_EQ(e.Ino, w.Ino);
        EXPECT_EQ(e.NLink, w.NLink);
    }
    EXPECT_FALSE(root.Next(e));
    // The folder that could not be read says so, and lists what the file has of it.
    TScanFileSearch sub(tree);
    EXPECT_EQ(sub.OpenChild(e), EIO);
    ASSERT_TRUE(sub.Next(e));
    EXPECT_EQ(e.Name, "x");
    EXPECT_EQ(e.Dev, 6u);
    EXPECT_FALSE(sub.Next(e));
    // Entries without a folder in the file open nothing: a file, a mount point.
    ASSERT_TRUE(root.Open() == 0 && root.Next(e));
    TScanFileSearch none(tree);
    EXPECT_EQ(none.OpenChild(e), ENOTDIR);
    EXPECT_FALSE(none.IsOpen());
    ASSERT_TRUE(root.Next(e) && root.Next(e));
    EXPECT_EQ(e.Name, "other");
    EXPECT_EQ(none.OpenChild(e), ENOTDIR);
    TScanFileTree empty;
    EXPECT_EQ(TScanFileSearch(empty).Open(), ENOENT);
}

} // namespace
