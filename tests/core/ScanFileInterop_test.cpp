// Scan files shared with ncdu and gdu (skipped where they are not installed):
// the same tree scanned by each of them and by our writer reads back with the
// same totals, and both read what our writer wrote.
#include "scanfile/ScanFileReader.h"

#include "ScanFileWalk.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

bool Installed(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Hard links stay within one folder, so that which name counts does not
// move a size between folders (gdu's walk takes them in no fixed order).
void MakeTree(TempTree& t) {
    t.Dir("docs");
    t.Dir("docs/old");
    t.Dir("media");
    t.Dir("empty");
    t.File("docs/a.txt", 1000);
    t.File("docs/b.txt", 2345);
    t.File("docs/old/c.log", 77777);
    t.File("media/film.mkv", 3ll << 30);
    t.File("media/cover.jpg", 54321);
    t.File("media/with space.png", 12);
    t.File("top.bin", 4096);
    t.File("zero", 0);
    ASSERT_EQ(::link(t.Path("media/cover.jpg").c_str(), t.Path("media/cover-again.jpg").c_str()), 0);
    t.Link("docs", "docs-link");
    // Another filesystem below the root: neither we nor the tools (with -x) count it.
    t.Dir("mnt");
    if (t.MountTmpfs("mnt")) t.File("mnt/inside", 100);
}

constexpr int64_t kTotal = 1000 + 2345 + 77777 + (3ll << 30) + 54321 + 12 + 4096;

TEST(ScanFileInterop, NcduGduAndOurFilesGiveTheSameTotals) {
    if (!Installed("ncdu") || !Installed("gdu")) GTEST_SKIP() << "ncdu or gdu is not installed";
    TempTree t;
    MakeTree(t);
    TempTree out;
    const std::string ncdu = out.Path("ncdu.json"), gdu = out.Path("gdu.json"), ours = out.Path("ours.json");
    ASSERT_EQ(std::system(("ncdu -0 -x -o " + Quoted(ncdu) + " " + Quoted(t.Root())).c_str()), 0);
    ASSERT_EQ(std::system(("HOME=" + Quoted(out.Root()) + " gdu -n -p -x -o " + Quoted(gdu) + " " +
                           Quoted(t.Root()) + " >/dev/null")
                              .c_str()),
              0);
    std::string error;
    ASSERT_TRUE(WriteScanOf(t.Root(), ours, error)) << error;

    const std::map<std::string, int64_t> folders = {
        {"docs", 1000 + 2345 + 77777}, {"docs/old", 77777}, {"media", (3ll << 30) + 54321 + 12},
        {"empty", 0}};
    for (const std::string& file : {ncdu, gdu, ours}) {
        SCOPED_TRACE(file);
        TScanFileTree tree;
        TScanFileError readError;
        ASSERT_TRUE(ReadScanFile(file, tree, readError)) << readError.Text();
        EXPECT_EQ(tree.RootName, t.Root());
        const TTreeTotals totals = TotalsOf(tree);
        EXPECT_EQ(totals.Total, kTotal);
        EXPECT_EQ(totals.Folders, folders);
        EXPECT_EQ(TotalsOf(tree, true).Total, kTotal + 54321);
    }
}

TEST(ScanFileInterop, NcduAndGduReadOurFiles) {
    if (!Installed("ncdu") || !Installed("gdu")) GTEST_SKIP() << "ncdu or gdu is not installed";
    TempTree t;
    MakeTree(t);
    TempTree out;
    for (const char* name : {"ours.json", "ours.json.gz"}) {
        SCOPED_TRACE(name);
        const std::string ours = out.Path(name), again = out.Path("again.json");
        std::string error;
        ASSERT_TRUE(WriteScanOf(t.Root(), ours, error)) << error;
        const std::string input =
            std::string(name).ends_with(".gz") ? "gzip -dc " + Quoted(ours) + " | " : "";
        // ncdu writes back what it read: the same entries, its own metadata.
        ASSERT_EQ(std::system((input + "ncdu -0 -f " + (input.empty() ? Quoted(ours) : "-") +
                               " -o " + Quoted(again))
                                  .c_str()),
                  0);
        TScanFileTree written, reread;
        TScanFileError readError;
        ASSERT_TRUE(ReadScanFile(ours, written, readError)) << readError.Text();
        ASSERT_TRUE(ReadScanFile(again, reread, readError)) << readError.Text();
        EXPECT_EQ(reread.ProgName, "ncdu");
        EXPECT_EQ(reread.RootName, written.RootName);
        EXPECT_EQ(reread.Names, written.Names);
        ASSERT_EQ(reread.Entries.size(), written.Entries.size());
        for (size_t i = 0; i < written.Entries.size(); ++i) {
            const TScanFileEntry& a = written.Entries[i];
            const TScanFileEntry& b = reread.Entries[i];
            EXPECT_EQ(std::tie(a.Size, a.DiskSize, a.Flags, a.Excluded, a.NLink),
                      std::tie(b.Size, b.DiskSize, b.Flags, b.Excluded, b.NLink))
                << written.Name(a);
        }
        EXPECT_EQ(TotalsOf(reread).Folders, TotalsOf(written).Folders);
    }
    // gdu counts apparent sizes of what the file lists, each file once, and
    // 4096 bytes for each folder that the file gives no size of its own.
    const std::string ours = out.Path("ours.json");
    const std::string summary = Output("HOME=" + Quoted(out.Root()) + " gdu -f " + Quoted(ours) +
                                       " -n -p -a -s --no-prefix");
    EXPECT_EQ(std::atoll(summary.c_str()), kTotal + 5 * 4096) << summary;
}

} // namespace
