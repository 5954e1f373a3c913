#include "platform/DirectorySearch.h"
#include "scan/RunFilling.h"
#include "scan/ScanRecords.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int64_t GiB = 1024LL * 1024 * 1024;

struct ExtRow {
    std::string ext;
    int64_t size;
    int32_t count;
    std::vector<std::string> files;
    bool operator==(const ExtRow&) const = default;
};

std::vector<ExtRow> Rows(const TExtensionBuffer& b) {
    std::vector<ExtRow> rows;
    for (int32_t i = 0; i < b.Count(); ++i) {
        const TExtensionRec& r = b.Items[i];
        ExtRow row{r.Ext.Str(), r.Size, r.FileCount, {}};
        for (int32_t f = 0; f < b.Files(i).Count(); ++f)
            row.files.push_back(b.Files(i).Items[f].Path.Str());
        rows.push_back(row);
    }
    return rows;
}

void Add(TExtensionBuffer& b, const std::string& path, int64_t size) {
    b.AddFile(TText(path), size);
}

} // namespace

TEST(ExtractFileExt, Table) {
    const struct {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/a/b.txt", ".txt"},          {"/a/archive.tar.gz", ".gz"}, {"/a/name.", "."},
        {"/a/.bashrc", ".bashrc"},     {"/a.d/readme", ""},          {"/a/plain", ""},
        {"/a/colon:name.txt", ".txt"}, {"/a/x.tar:gz", ".tar:gz"},   {"/a/bad\xff.\xfe", ".\xfe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
}

TEST(TExtensionBuffer, LetterCaseSharesOneRecordSpeltAsFirstMet) {
    TExtensionBuffer b;
    Add(b, "/r/a.JPG", 3);
    Add(b, "/r/b.jpg", 4);
    Add(b, "/r/c.\xC3\x84RGER", 1); // .ÄRGER
    Add(b, "/r/d.\xC3\xA4rger", 2); // .ärger
    Add(b, "/r/noext", 5);
    EXPECT_EQ(Rows(b), (std::vector<ExtRow>{
                           {"", 5, 1, {"/r/noext"}},
                           {".\xC3\x84RGER", 3, 2, {"/r/c.\xC3\x84RGER", "/r/d.\xC3\xA4rger"}},
                           {".JPG", 7, 2, {"/r/a.JPG", "/r/b.jpg"}},
                       }));
}

TEST(TExtensionBuffer, SortBySizeOnceAndClearUnsorts) {
    TExtensionBuffer b;
    Add(b, "/r/a.a", 1);
    Add(b, "/r/b.b", 5 * GiB);
    Add(b, "/r/c.c", 4 * GiB);
    b.SortBySize();
    EXPECT_TRUE(b.SortedBySize());
    EXPECT_EQ(b.Items[0].Ext, ".b");
    EXPECT_EQ(b.Items[1].Ext, ".c");
    EXPECT_EQ(b.Items[2].Ext, ".a");
    b.Items[2].Size = 100 * GiB; // a second SortBySize must not sort again
    b.SortBySize();
    EXPECT_EQ(b.Items[2].Ext, ".a");
    b.Clear();
    EXPECT_FALSE(b.SortedBySize());
    EXPECT_EQ(b.Count(), 0);
}

TEST(TFileBuffer, SortsLargestFirstOverAllSixtyFourBits) {
    TFileBuffer b;
    const int64_t sizes[] = {1, 4 * GiB, 2 * GiB, 5 * GiB, 1 * GiB, 0};
    for (const int64_t s : sizes)
        b.Append(TText("/f"), s);
    b.Sort();
    std::vector<int64_t> got;
    for (int32_t i = 0; i < b.Count(); ++i)
        got.push_back(b.Items[i].Size);
    EXPECT_EQ(got, (std::vector<int64_t>{5 * GiB, 4 * GiB, 2 * GiB, 1 * GiB, 1, 0}));
}

TEST(TFolderBuffer, EqualSizesShorterPathFirst) {
    TFolderBuffer b;
    const struct {
        int64_t size;
        const char* path;
    } recs[] = {{10, "/r/a/b"}, {10, "/r/a"}, {20, "/r/zzzzzz"}, {0, "/r/e"}};
    for (const auto& r : recs) {
        b.Add();
        b.Items[b.LastIndex()].Size = r.size;
        b.Items[b.LastIndex()].Path = TText(r.path);
    }
    b.Sort();
    EXPECT_EQ(b.Items[0].Path, "/r/zzzzzz");
    EXPECT_EQ(b.Items[1].Path, "/r/a");
    EXPECT_EQ(b.Items[2].Path, "/r/a/b");
    EXPECT_EQ(b.Items[3].Path, "/r/e");
}

TEST(TFolderBuffer, EverySlotOwnsAnEmptyExtensionBuffer) {
    TFolderBuffer b;
    for (int i = 0; i < 7; ++i)
        b.Add();
    for (int32_t i = 0; i < b.Capacity(); ++i) {
        ASSERT_NE(b.Items[i].Extensions, nullptr) << i;
        EXPECT_EQ(b.Items[i].Extensions->Count(), 0);
    }
    Add(*b.Items[0].Extensions, "/r/x.txt", 3);
    TExtensionBuffer* before = b.Items[0].Extensions;
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
    b.Add();
    EXPECT_EQ(b.Items[0].Extensions->Count(), 0) << "a cleared slot holds a fresh buffer";
    (void)before;
}

TEST(TText, CopiesShareAndSurviveRawMoves) {
    TFileBuffer b;
    TPathText path("/r/shared.txt");
    for (int i = 0; i < 50; ++i)
        b.Append(path, i); // grows and moves records many times
    EXPECT_EQ(path.RefCount(), 51u);
    b.Clear();
    EXPECT_EQ(path.RefCount(), 1u);
    EXPECT_EQ(TText::Join("/", '\0', "usr"), "/usr");
    EXPECT_EQ(TText::Join("/a", '/', "b"), "/a/b");
    EXPECT_TRUE(TText("").Empty());
}

TEST(MergeExtensions, GivesWhatOneAddFilePerFileGives) {
    TExtensionBuffer src;
    Add(src, "/r/a.txt", 1);
    Add(src, "/r/b.log", 2);
    Add(src, "/r/c.TXT", 3);
    Add(src, "/r/d", 4);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int64_t>> destFirst;
    } cases[] = {
        {"empty dest", {}},
        {"dest with other spellings", {{"/q/x.Txt", 10}, {"/q/y.zip", 5}}},
    };
    for (const auto& c : cases) {
        TExtensionBuffer merged, expected;
        for (const auto& [p, s] : c.destFirst) {
            Add(merged, p, s);
            Add(expected, p, s);
        }
        MergeExtensions(merged, src);
        for (int32_t e = 0; e < src.Count(); ++e)
            for (int32_t f = 0; f < src.Files(e).Count(); ++f)
                expected.AddFile(src.Files(e).Items[f].Path,
                                 src.Files(e).Items[f].Size);
        EXPECT_EQ(Rows(merged), Rows(expected)) << c.name;
    }
    TExtensionBuffer dest;
    TExtensionBuffer empty;
    Add(dest, "/q/k.txt", 1);
    MergeExtensions(dest, empty);
    EXPECT_EQ(Rows(dest), (std::vector<ExtRow>{{".txt", 1, 1, {"/q/k.txt"}}}));
    EXPECT_EQ(Rows(src).size(), 3u) << "the source is not changed";
}

TEST(TPathText, ReadsAsTheFullPath) {
    const TPathText root("/r");
    const TPathText fsRoot("/");
    const TPathText docs = TPathText::Child(root, '/', "docs");
    const struct {
        const char* name;
        TPathText path;
        std::string full;
        std::string last;
    } cases[] = {
        {"root", root, "/r", "/r"},
        {"child", docs, "/r/docs", "docs"},
        {"grandchild", TPathText::Child(docs, '/', "a.txt"), "/r/docs/a.txt", "a.txt"},
        {"below /", TPathText::Child(fsRoot, '\0', "usr"), "/usr", "usr"},
        {"odd bytes", TPathText::Child(root, '/', std::string("\xFF\x01 x", 4)),
         std::string("/r/\xFF\x01 x", 7), std::string("\xFF\x01 x", 4)},
        {"empty", TPathText(), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.path.Str(), c.full) << c.name;
        EXPECT_EQ(c.path.Length(), c.full.size()) << c.name;
        EXPECT_EQ(c.path.Name(), c.last) << c.name;
        EXPECT_EQ(std::string(c.path.NameCStr()), c.last.substr(0, c.last.find('\0'))) << c.name;
        EXPECT_TRUE(c.path == c.full) << c.name;
        std::string s = "x";
        c.path.AppendTo(s);
        EXPECT_EQ(s, "x" + c.full) << c.name;
    }
    TPathText parent("/x");
    TPathText child = TPathText::Child(parent, '/', "y");
    EXPECT_EQ(parent.RefCount(), 2u) << "a child holds its parent";
    child.Release();
    EXPECT_EQ(parent.RefCount(), 1u);
}

TEST(TPathText, DeepChainsShareTheirFoldersAndReleaseWithoutRecursion) {
    constexpr int depth = 200000;
    std::vector<TPathText> files;
    {
        TPathText p("/r");
        for (int i = 0; i < depth; ++i) {
            p = TPathText::Child(p, '/', "d");
            if (i % 50000 == 0) files.push_back(TPathText::Child(p, '/', "f.txt"));
        }
        EXPECT_EQ(p.Length(), 2u + 2u * depth);
        const std::string full = p.Str();
        EXPECT_EQ(full.size(), p.Length());
        EXPECT_EQ(full.substr(full.size() - 4), "/d/d");
    }
    EXPECT_EQ(files[1].Str().size(), 2u + 2u * 50001 + 6);
    files.clear(); // the whole chain goes, one folder after another
}

namespace {

// The files of one folder of a walk, and the folders below it.
struct Folder {
    std::vector<std::pair<std::string, int64_t>> files; // name, size
    std::vector<Folder> folders;
};

// Fills a scan's buffers from runs, as the walk does: every folder of the
// tree gets a record in folders, in pre-order.
void FillByRuns(const Folder& f, const TPathText& path, TRunFilling& fill,
                TFolderBuffer& folders) {
    folders.Add();
    fill.Enter(folders.Items[folders.LastIndex()].Extensions);
    for (const auto& [name, size] : f.files) {
        const TPathText file = TPathText::Child(path, '/', name);
        const std::string_view ext = ExtractFileExt(file.Name());
        fill.AddFile(ext, ExtensionHash(ext), file, size);
    }
    for (size_t i = 0; i < f.folders.size(); ++i)
        FillByRuns(f.folders[i], TPathText::Child(path, '/', "d" + std::to_string(i)), fill,
                   folders);
    fill.Leave();
}

// The same by text, one AddFile per file, folders merged alike.
void FillByText(const Folder& f, const std::string& path, TExtensionBuffer& scan,
                TExtensionBuffer& mine) {
    for (const auto& [name, size] : f.files) {
        scan.AddFile(TPathText(path + "/" + name), size);
        mine.AddFile(TPathText(path + "/" + name), size);
    }
    for (size_t i = 0; i < f.folders.size(); ++i) {
        TExtensionBuffer child;
        FillByText(f.folders[i], path + "/d" + std::to_string(i), scan, child);
        MergeExtensions(mine, child);
    }
}

} // namespace

TEST(TRunFilling, GivesTheRecordsOfFillingByText) {
    const int64_t big = std::numeric_limits<int64_t>::max() / 2 + 1;
    Folder many;
    for (int i = 0; i < 3000; ++i)
        many.files.push_back({"f" + std::to_string(i) + ".e" + std::to_string(i * 7919 % 3000),
                              i});
    // Long enough that its list is copied by several threads, each part
    // starting inside the run.
    Folder longRun{{{"a.dat", 1}}, {{{}, {}}}};
    for (int i = 0; i < 150000; ++i)
        longRun.folders[0].files.push_back(
            {"f" + std::to_string(i) + (i % 10 ? ".dat" : ".txt"), i % 1000});
    const struct {
        const char* name;
        Folder tree;
    } cases[] = {
        {"letter case, first spelling met wins",
         {{{"a.JPG", 1}, {"b.jpg", 2}, {"c", 3}, {"d.Jpg", 4}},
          {{{{"e.jpg", 5}, {"f.TXT", 6}}, {}}, {{{"g.txt", 7}, {"h.", 8}}, {}}}}},
        {"letters beyond ASCII and bytes that are not UTF-8",
         {{{"a.\xC3\xA9t\xC3\xA9", 1},
           {"b.\xC3\x89T\xC3\x89", 2},
           {"c.\xFF", 3},
           {"d.\xFE", 4},
           {"e.\xC3", 5},
           {"f.\xCE\xA3", 6},
           {"g.\xCF\x83", 7},
           {"h.\xC3\x9F", 8},
           {"i.SS", 9}},
          {}}},
        {"sizes that sum past the largest", {{{"a.iso", big}, {"b.iso", big}}, {{{{"c.ISO", big}}, {}}}}},
        {"thousands of distinct extensions", many},
        {"a run of a hundred thousand files", longRun},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        TFileRuns runs;
        TExtensionBuffer scanN, scanT, rootT;
        TFolderBuffer folders;
        TRunFilling fill(scanN, runs);
        fill.Enter(nullptr); // the scan root, above the folder compared
        FillByRuns(c.tree, TPathText("/r"), fill, folders);
        fill.Leave();
        fill.Finish(folders);
        const TExtensionBuffer& rootN = *folders.Items[0].Extensions;
        FillByText(c.tree, "/r", scanT, rootT);
        EXPECT_EQ(Rows(scanN), Rows(scanT)) << c.name;
        EXPECT_EQ(Rows(rootN), Rows(rootT)) << c.name;
        for (int32_t i = 0; i < scanN.Count(); ++i)
            EXPECT_GE(scanN.Items[i].Size, 0) << c.name;
    }
}

TEST(MergeExtensions, SumsSaturateAtTheLargestSize) {
    const int64_t largest = std::numeric_limits<int64_t>::max();
    TExtensionBuffer src, dest;
    Add(src, "/r/a.img", largest - 1);
    Add(src, "/r/b.img", 5);
    EXPECT_EQ(src.Items[0].Size, largest);
    Add(dest, "/q/c.IMG", 7);
    MergeExtensions(dest, src);
    EXPECT_EQ(dest.Items[0].Size, largest);
    EXPECT_EQ(dest.Items[0].FileCount, 3);
}
