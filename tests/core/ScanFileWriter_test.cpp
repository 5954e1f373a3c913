// The scan file writer, fed by a small walk of trees made by the test: what
// it writes reads back as the tree it walked, in either walk order, and every
// way the writing can fail says so and leaves no file that looks whole.
#include "scanfile/ScanFileOutput.h"
#include "scanfile/ScanFileReader.h"
#include "scanfile/ScanFileWriter.h"

#include "ScanFileWalk.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>
#include <iterator>
#include <csignal>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Awkward names and sizes: spaces, a newline, quotes, a control byte, bytes
// that are not UTF-8, a sparse 5 GiB file, two names of one file, a link.
void MakeAwkwardTree(TempTree& t) {
    t.Dir("a");
    t.Dir("a/b");
    t.Dir("empty");
    t.Dir("with space");
    t.File("a/one.txt", 5);
    t.File("a/b/ten.bin", 10);
    t.File("with space/q\"uote\\back", 3);
    t.File("with space/new\nline", 4);
    t.File("ctl\x01" "byte", 6);
    t.File("bad\xff\xfe.dat", 7);
    t.File("big.iso", 5ll << 30);
    t.File("a/linked", 11);
    ASSERT_EQ(::link(t.Path("a/linked").c_str(), t.Path("a/linked-too").c_str()), 0);
    t.Link("a", "to-a");
    t.Fifo("pipe");
}

TEST(ScanFileWriter, ReadsBackAsTheTreeItWalked) {
    TempTree t;
    MakeAwkwardTree(t);
    TempTree out;
    for (const char* name : {"s.json", "s.json.gz", "s.json.zst"}) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_TRUE(WriteScanOf(t.Root(), out.Path(name), error)) << error;
        TScanFileTree tree;
        TScanFileError readError;
        ASSERT_TRUE(ReadScanFile(out.Path(name), tree, readError)) << readError.Text();
        EXPECT_EQ(tree.RootName, t.Root());
        EXPECT_EQ(tree.ProgName, "quorvix");
        EXPECT_FALSE(tree.ProgVer.empty());
        EXPECT_GT(tree.Timestamp, 1600000000);
        EXPECT_EQ(tree.Minor, 2);

        std::set<std::string> names;
        for (const TScanFileEntry& e : tree.Entries) names.insert(std::string(tree.Name(e)));
        for (const char* n : {"a", "b", "empty", "with space", "one.txt", "ten.bin", "q\"uote\\back",
                              "new\nline", "ctl\x01" "byte", "bad\xff\xfe.dat", "big.iso", "linked",
                              "linked-too", "to-a", "pipe"})
            EXPECT_EQ(names.count(n), 1u) << n;
        EXPECT_EQ(names.size(), 15u);

        const TTreeTotals totals = TotalsOf(tree);
        EXPECT_EQ(totals.Total, 5 + 10 + 3 + 4 + 6 + 7 + (5ll << 30) + 11);
        EXPECT_EQ(totals.Folders.at("a"), 5 + 10 + 11);
        EXPECT_EQ(totals.Folders.at("a/b"), 10);
        EXPECT_EQ(totals.Folders.at("empty"), 0);
        EXPECT_EQ(totals.Folders.size(), 4u);
        EXPECT_EQ(TotalsOf(tree, true).Total, totals.Total + 11);
        for (const TScanFileEntry& e : tree.Entries) {
            if (tree.Name(e) == "to-a") {
                EXPECT_TRUE(e.Has(sfNotReg) && !e.IsDir());
            }
        }
    }
}

TEST(ScanFileWriter, BothWalkOrdersWriteTheSameBytes) {
    TempTree t;
    MakeAwkwardTree(t);
    t.Dir("a/b/c");
    t.File("a/b/c/deep", 1);
    t.File("a/b/after", 2);
    TempTree out;
    std::string error;
    ASSERT_TRUE(WriteScanOf(t.Root(), out.Path("list"), error, TWalkOrder::ListThenDescend, 42));
    ASSERT_TRUE(WriteScanOf(t.Root(), out.Path("descend"), error, TWalkOrder::DescendAtOnce, 42));
    const std::string listed = Slurp(out.Path("list"));
    EXPECT_EQ(listed, Slurp(out.Path("descend")));
    EXPECT_EQ(listed.rfind("[1,2,{\"progname\":\"quorvix\",\"progver\":\"", 0), 0u);
    EXPECT_NE(listed.find(",\"timestamp\":42},\n[{\"name\":\"" + t.Root() + "\",\"dev\":"),
              std::string::npos);
}

// Entries keep the listing's order around the sub-folders' arrays.
TEST(ScanFileWriter, SubFoldersStandWhereTheListingHasThem) {
    TempTree out;
    TScanFileOutput output;
    ASSERT_TRUE(output.Open(out.Path("s.json")));
    TScanFileWriter writer(output);
    TScanFileItem root;
    root.Flags = sfDir;
    writer.Begin("/r", root, 1);
    auto file = [](const char* name, int64_t size) {
        TScanFileItem item;
        item.Name = name;
        item.Size = size;
        return item;
    };
    auto folder = [](const char* name) {
        TScanFileItem item;
        item.Name = name;
        item.Flags = sfDir;
        return item;
    };
    writer.Entry(file("f1", 1));
    writer.Entry(folder("d1"));
    writer.Entry(file("f2", 2));
    writer.Entry(folder("d2"));
    writer.Entry(folder("never"));
    writer.Entry(file("f3", 3));
    writer.Enter();
    writer.Entry(file("x", 4));
    writer.Leave();
    writer.Enter(true);
    writer.Leave();
    writer.Leave();
    ASSERT_TRUE(writer.Finish()) << writer.Error();
    EXPECT_EQ(Slurp(out.Path("s.json")),
              "[1,2,{\"progname\":\"quorvix\",\"progver\":\"" + std::string(QUORVIX_TEST_VERSION) +
                  "\",\"timestamp\":1},\n[{\"name\":\"/r\",\"dev\":0},\n{\"name\":\"f1\",\"asize\":1,\"dsize\":0},\n"
                  "[{\"name\":\"d1\"},\n{\"name\":\"x\",\"asize\":4,\"dsize\":0}],\n{\"name\":\"f2\",\"asize\":2,\"dsize\":0},\n"
                  "[{\"name\":\"d2\",\"read_error\":true}],\n[{\"name\":\"never\",\"read_error\":true}],\n"
                  "{\"name\":\"f3\",\"asize\":3,\"dsize\":0}]]\n");
}

TEST(ScanFileWriter, FailuresAreReportedAndLeaveNoWholeLookingFile) {
    TempTree out;
    TScanFileItem root;
    root.Flags = sfDir;
    TScanFileItem f;
    f.Name = "f";
    {
        TScanFileOutput output;
        EXPECT_FALSE(output.Open(out.Path("no/such/folder.json")));
        EXPECT_EQ(output.Error(), out.Path("no/such/folder.json") +
                                      ": cannot create: No such file or directory");
    }
    // A file size limit makes every write past it fail, as a full disk would.
    {
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string path = out.Path("limited.json");
        TScanFileOutput output;
        const bool opened = output.Open(path);
        TScanFileWriter writer(output);
        writer.Begin("/r", root, 1);
        for (int i = 0; i < 100000; ++i) writer.Entry(f);
        writer.Leave();
        const bool finished = writer.Finish();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(opened);
        EXPECT_FALSE(finished);
        EXPECT_EQ(writer.Error(), path + ": write error: File too large");
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "a partial file was left";
    }
    struct TMisuse {
        const char* What;
        void (*Calls)(TScanFileWriter&, const TScanFileItem&, const TScanFileItem&);
        const char* Error;
    } cases[] = {
        {"folders never closed", [](TScanFileWriter& w, const TScanFileItem& r, const TScanFileItem&) { w.Begin("/r", r, 1); },
         "scan file writer: Finish with folders still open"},
        {"no Begin", [](TScanFileWriter&, const TScanFileItem&, const TScanFileItem&) {},
         "scan file writer: Finish before Begin"},
        {"Enter without a folder entry",
         [](TScanFileWriter& w, const TScanFileItem& r, const TScanFileItem& file) {
             w.Begin("/r", r, 1);
             w.Entry(file);
             w.Enter();
         },
         "scan file writer: Enter without a folder entry"},
        {"one Leave too many",
         [](TScanFileWriter& w, const TScanFileItem& r, const TScanFileItem&) {
             w.Begin("/r", r, 1);
             w.Leave();
             w.Leave();
         },
         "scan file writer: Leave outside a folder"},
    };
    for (const TMisuse& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = out.Path("misuse.json");
        TScanFileOutput output;
        ASSERT_TRUE(output.Open(path));
        TScanFileWriter writer(output);
        c.Calls(writer, root, f);
        EXPECT_FALSE(writer.Finish());
        EXPECT_EQ(writer.Error(), c.Error);
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "an unfinished file was left";
    }
    // An output dropped before its end goes with it.
    {
        TScanFileOutput output;
        ASSERT_TRUE(output.Open(out.Path("dropped.json")));
        output.Write("[1,2,");
    }
    EXPECT_NE(::access(out.Path("dropped.json").c_str(), F_OK), 0);
}

// A tree read from a file writes back to the same entries, however deep.
TEST(ScanFileWriter, TreeReadFromAFileWritesBackTheSame) {
    std::string deep = "[1,2,{},[{\"name\":\"/r\",\"dev\":3}";
    for (int i = 0; i < 100000; ++i) deep += ",{\"name\":\"f\",\"asize\":1},[{\"name\":\"d\"}";
    deep.append(100001, ']');
    deep += "]";
    const std::string cases[] = {
        deep,
        "[1,1,{},[{\"name\":\"/r\",\"dev\":3},{\"name\":\"h\",\"asize\":5,\"dsize\":8,\"ino\":7,\"hlnkc\":true,"
        "\"nlink\":2},[{\"name\":\"m\",\"dev\":4,\"read_error\":true},{\"name\":\"x\",\"notreg\":true}],"
        "{\"name\":\"o\",\"excluded\":\"otherfs\"},{\"name\":\"\\u0001\\n\\\"\"}]]",
    };
    TempTree out;
    for (const std::string& input : cases) {
        TScanFileTree first, second;
        TScanFileError error;
        ASSERT_TRUE(ParseScanFile(input, "in", first, error)) << error.Text();
        std::string writeError;
        TScanFileOutput output;
        ASSERT_TRUE(output.Open(out.Path("back.json")));
        ASSERT_TRUE(WriteScanFileTree(first, output, writeError)) << writeError;
        ASSERT_TRUE(ReadScanFile(out.Path("back.json"), second, error)) << error.Text();
        EXPECT_EQ(second.RootName, first.RootName);
        ASSERT_EQ(second.Entries.size(), first.Entries.size());
        EXPECT_EQ(second.Names, first.Names);
        ASSERT_EQ(second.Folders.size(), first.Folders.size());
        for (size_t i = 0; i < first.Entries.size(); ++i) {
            const TScanFileEntry& a = first.Entries[i];
            const TScanFileEntry& b = second.Entries[i];
            EXPECT_EQ(std::tie(a.Size, a.DiskSize, a.Dev, a.Flags, a.Excluded, a.Folder),
                      std::tie(b.Size, b.DiskSize, b.Dev, b.Flags, b.Excluded, b.Folder));
            // The inode is written only where names of one file must be told apart.
            if (a.NLink > 1) {
                EXPECT_EQ(std::tie(a.Ino, a.NLink), std::tie(b.Ino, b.NLink));
            }
        }
        for (size_t i = 0; i < first.Folders.size(); ++i)
            EXPECT_EQ(first.Folders[i].ReadError, second.Folders[i].ReadError);
    }
}

} // namespace
