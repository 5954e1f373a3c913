// The engine over a scan file: a tree written while a live scan walks it,
// read back and scanned again, gives the live scan's records, in its order,
// with its progress calls, errors, stops and rule for files with several names.
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileOutput.h"
#include "scanfile/ScanFileReader.h"
#include "scanfile/ScanFileRecorder.h"
#include "scanfile/ScanFileStreamSearch.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything a scan leaves and every progress call, as text; error numbers
// left out (a file says only that a folder could not be read).
std::string Dump(TFolderAndExtInfo& info, const std::function<bool()>& scan, int stopAt = -1) {
    std::string out;
    int calls = 0;
    info.OnProgress = [&](TFolderAndExtInfo&, std::string_view p, bool& stop) {
        out.append("progress ").append(p).append("\n");
        if (++calls == stopAt) stop = true;
    };
    out += scan() ? "complete\n" : "stopped\n";
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        const TFolderRec& r = info.Folders.Items[i];
        out.append("folder ").append(r.Path.Str()).append(" " + std::to_string(r.Size) + "\n");
        for (int32_t e = 0; e < r.Extensions->Count(); ++e) {
            const TExtensionRec& x = r.Extensions->Items[e];
            out.append("  ext ").append(x.Ext.View());
            out.append(" " + std::to_string(x.Size) + " " + std::to_string(x.FileCount) + "\n");
            for (int32_t f = 0; f < x.Files->Count(); ++f)
                out.append("    ").append(x.Files->Items[f].Path.Str()).append(
                    " " + std::to_string(x.Files->Items[f].Size) + "\n");
        }
    }
    out.append("total " + std::to_string(info.TotalSize()) + "\n");
    for (int32_t e = 0; e < info.Extensions.Count(); ++e) {
        const TExtensionRec& x = info.Extensions.Items[e];
        out.append("ext ").append(x.Ext.View());
        out.append(" " + std::to_string(x.Size) + " " + std::to_string(x.FileCount) + "\n");
        for (int32_t f = 0; f < x.Files->Count(); ++f)
            out.append("  ").append(x.Files->Items[f].Path.Str()).append("\n");
    }
    for (const TScanError& e : info.Errors()) out.append("error ").append(e.Path).append("\n");
    return out;
}

struct TCase {
    const char* Name;
    std::function<void(TempTree&)> Make;
};

void Plain(TempTree& t) {
    for (const char* d : {"src", "src/ui", "src/empty", "docs", "z"}) t.Dir(d);
    t.File("src/main.cpp", 1200);
    t.File("src/ui/form.cpp", 800);
    t.File("src/ui/form.h", 90);
    t.File("src/ui/.hidden", 3);
    t.File("docs/README", 0);
    t.File("docs/guide.PDF", 70000);
    t.File("z/big.iso", int64_t(5) << 32);
    t.File("top.txt", 11);
}

void Links(TempTree& t) {
    t.Dir("a");
    t.Dir("b");
    t.Dir("b/deep");
    t.File("a/data.bin", 4096);
    t.Link("a/data.bin", "a/link-to-file");
    t.Link("a", "b/link-to-folder");
    t.Link("nowhere", "dangling");
    t.Fifo("b/pipe");
    ASSERT_EQ(::link(t.Path("a/data.bin").c_str(), t.Path("b/deep/again.bin").c_str()), 0);
    ASSERT_EQ(::link(t.Path("a/data.bin").c_str(), t.Path("third.bin").c_str()), 0);
    t.File("b/own.bin", 7);
}

void OddNames(TempTree& t) {
    t.Dir("caf\xc3\xa9");
    t.Dir("bad\xff\xfe");
    t.File("bad\xff\xfe/x\x01y.t\xe9xt", 5);
    t.File("caf\xc3\xa9/line\nbreak.md", 6);
    t.File("caf\xc3\xa9/quote\"back\\slash", 7);
    t.File("tab\there.c", 8);
}

void Deep(TempTree& t) {
    std::string path = "d";
    for (int i = 0; i < 200; ++i, path += "/d") t.Dir(path);
    t.File(path + ".bottom", 9);
}

void Unreadable(TempTree& t) {
    t.Dir("open");
    t.Dir("locked");
    t.Dir("locked/inner");
    t.File("locked/inner/secret.key", 100);
    t.File("open/plain.txt", 10);
    ::chmod(t.Path("locked").c_str(), 0);
}

void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

const TCase kCases[] = {
    {"plain", Plain},
    {"links, pipes and files with several names", Links},
    {"names that are not UTF-8 or hold control characters", OddNames},
    {"a tree 200 folders deep", Deep},
    {"an unreadable folder", Unreadable},
};

class ScanOfFile : public ::testing::TestWithParam<TCase> {};

TEST_P(ScanOfFile, GivesTheLiveScan) {
    TempTree t;
    GetParam().Make(t);
    WithoutReadOverride asUser;
    const std::string file = t.Path("../") + "scan-" + std::to_string(::getpid()) + ".json.gz";
    for (const int threads : {1, 0}) {
        for (const bool countLinks : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, count links " +
                         std::to_string(countLinks));
            TFolderAndExtInfo live;
            live.Threads = threads;
            live.CountLinks = countLinks;
            TScanFileOutput output;
            ASSERT_TRUE(output.Open(file));
            TScanFileRecorder recorder(output, t.Root(), 1700000000);
            live.Observer = &recorder;
            const std::string expected = Dump(live, [&] { return live.Scan(t.Root()); });
            ASSERT_TRUE(recorder.Finish()) << recorder.Error();

            TScanFileTree tree;
            TScanFileError error;
            ASSERT_TRUE(ReadScanFile(file, tree, error)) << error.Text();
            EXPECT_EQ(tree.RootName, t.Root());
            EXPECT_EQ(tree.Timestamp, 1700000000);
            TFolderAndExtInfo read;
            read.CountLinks = countLinks;
            EXPECT_EQ(Dump(read, [&] { return read.Scan(tree); }), expected);

            // Read as the walk goes, the file gives the same.
            TScanFileStream stream;
            ASSERT_TRUE(stream.Open(file)) << stream.Error().Text();
            EXPECT_EQ(stream.RootName(), t.Root());
            EXPECT_EQ(stream.Timestamp(), 1700000000);
            TFolderAndExtInfo streamed;
            streamed.CountLinks = countLinks;
            EXPECT_EQ(Dump(streamed, [&] { return streamed.Scan(stream); }), expected);
            EXPECT_FALSE(stream.Failed()) << stream.Error().Text();

            // A stop at any folder ends both walks at the same place, with nothing kept.
            for (int stopAt : {1, 2, 3}) {
                TFolderAndExtInfo a, b, c;
                a.Threads = threads;
                a.CountLinks = b.CountLinks = c.CountLinks = countLinks;
                const std::string stopped = Dump(a, [&] { return a.Scan(t.Root()); }, stopAt);
                EXPECT_EQ(Dump(b, [&] { return b.Scan(tree); }, stopAt), stopped)
                    << "stopped at progress call " << stopAt;
                TScanFileStream part;
                ASSERT_TRUE(part.Open(file)) << part.Error().Text();
                EXPECT_EQ(Dump(c, [&] { return c.Scan(part); }, stopAt), stopped)
                    << "read as it goes, stopped at progress call " << stopAt;
            }
        }
    }
    ::unlink(file.c_str());
    ::chmod(t.Path("locked").c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Trees, ScanOfFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& p) {
                             std::string name;
                             for (const char* c = p.param.Name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// A mount point is never entered, in the file as on the disk.
TEST(ScanOfFile, MountPointStaysOutside) {
    TempTree t;
    t.Dir("mnt");
    t.File("outside.txt", 5);
    if (!t.MountTmpfs("mnt")) GTEST_SKIP() << "mounting is refused here";
    t.File("mnt/inside.txt", 1000);
    const std::string file = t.Path("../") + "mnt-" + std::to_string(::getpid()) + ".json";
    TFolderAndExtInfo live;
    TScanFileOutput output;
    ASSERT_TRUE(output.Open(file));
    TScanFileRecorder recorder(output, t.Root());
    live.Observer = &recorder;
    const std::string expected = Dump(live, [&] { return live.Scan(t.Root()); });
    ASSERT_TRUE(recorder.Finish());
    TScanFileTree tree;
    TScanFileError error;
    ASSERT_TRUE(ReadScanFile(file, tree, error)) << error.Text();
    TFolderAndExtInfo read;
    EXPECT_EQ(Dump(read, [&] { return read.Scan(tree); }), expected);
    EXPECT_EQ(read.TotalSize(), 5);
    TScanFileStream stream;
    ASSERT_TRUE(stream.Open(file)) << stream.Error().Text();
    TFolderAndExtInfo streamed;
    EXPECT_EQ(Dump(streamed, [&] { return streamed.Scan(stream); }), expected);
    ::unlink(file.c_str());
}

// Files as other writers shape them, with folders that the walk passes over:
// read as the walk goes, each gives what the tree read whole gives, in any
// blocks; a fault inside a folder passed over still refuses the file.
TEST(ScanOfFile, ReadAsItGoesGivesTheWholeTree) {
    const std::string head = "[1,2,{\"progname\":\"gdu\"},\n[{\"name\":\"/r\",\"dev\":7},\n";
    std::string deep = head;
    for (int i = 0; i < 200; ++i) deep += "[{\"name\":\"d\"},{\"name\":\"f.x\",\"asize\":1},";
    deep += "{\"name\":\"end.x\",\"asize\":2}" + std::string(201, ']') + "]";
    const struct {
        const char* What;
        std::string Input;
    } cases[] = {
        {"folders not entered, with entries of their own",
         head + "[{\"name\":\"link\",\"notreg\":true},{\"name\":\"hidden.a\",\"asize\":9},"
                "[{\"name\":\"in\"},{\"name\":\"deeper.b\",\"asize\":8}]],"
                "[{\"name\":\"mnt\",\"excluded\":\"otherfs\"},{\"name\":\"c.c\",\"asize\":5}],"
                "{\"name\":\"kept.a\",\"asize\":3},[{\"name\":\"empty\"}]]]"},
        {"an unreadable folder that lists a part",
         head + "[{\"name\":\"part\",\"read_error\":true},{\"name\":\"x.t\",\"asize\":4},"
                "[{\"name\":\"sub\",\"read_error\":true}]],{\"name\":\"y.t\",\"asize\":6}]]"},
        {"names of one file, with and without inodes",
         head + "{\"name\":\"a.bin\",\"asize\":100,\"hlnkc\":true},"
                "[{\"name\":\"s\",\"dev\":8},{\"name\":\"b.bin\",\"asize\":100,\"ino\":5,\"nlink\":2},"
                "{\"name\":\"c.bin\",\"asize\":100,\"ino\":5,\"nlink\":2}],"
                "{\"name\":\"d.bin\",\"asize\":100,\"ino\":5,\"nlink\":2}]]"},
        {"200 folders deep", deep},
    };
    for (const auto& c : cases) {
        for (const bool countLinks : {false, true}) {
            TScanFileTree tree;
            TScanFileError error;
            ASSERT_TRUE(ParseScanFile(c.Input, "f.json", tree, error)) << c.What << ": " << error.Text();
            TFolderAndExtInfo whole;
            whole.CountLinks = countLinks;
            const std::string expected = Dump(whole, [&] { return whole.Scan(tree); });
            for (const size_t block : {SIZE_MAX, size_t(1), size_t(7)}) {
                SCOPED_TRACE(std::string(c.What) + ", blocks of " + std::to_string(block) +
                             ", count links " + std::to_string(countLinks));
                TScanFileStream stream;
                ASSERT_TRUE(stream.OpenBytes(c.Input, "f.json", block)) << stream.Error().Text();
                TFolderAndExtInfo streamed;
                streamed.CountLinks = countLinks;
                EXPECT_EQ(Dump(streamed, [&] { return streamed.Scan(stream); }), expected);
                EXPECT_FALSE(stream.Failed()) << stream.Error().Text();
            }
        }
    }

    // As deep as the reader's own bound test goes, with no stack to run out of.
    std::string nested = "[1,2,{},[{\"name\":\"/r\"}";
    for (int i = 0; i < 100000; ++i) nested += ",[{\"name\":\"d\"}";
    nested += ",{\"name\":\"f\",\"asize\":3}" + std::string(100001, ']') + "]";
    {
        TScanFileStream stream;
        ASSERT_TRUE(stream.OpenBytes(nested, "deep.json"));
        TFolderAndExtInfo streamed;
        EXPECT_TRUE(streamed.Scan(stream)) << stream.Error().Text();
        EXPECT_EQ(streamed.Folders.Count(), 100000);
        EXPECT_EQ(streamed.TotalSize(), 3);
    }

    const std::string damaged =
        head + "[{\"name\":\"link\",\"notreg\":true},[{\"name\":\"in\"},{\"name\":\"a/b\"}]],"
               "{\"name\":\"kept.a\",\"asize\":3}]]";
    TScanFileStream stream;
    ASSERT_TRUE(stream.OpenBytes(damaged, "f.json"));
    TFolderAndExtInfo streamed;
    EXPECT_EQ(Dump(streamed, [&] { return streamed.Scan(stream); }),
              "progress /r\nstopped\ntotal 0\n");
    EXPECT_EQ(stream.Error().Text(), "f.json:3:47: a name with '/' below the root");
}

} // namespace
