// The scan file reader on files written by hand: what each field becomes, and
// how every kind of damage is refused, with its place, in whatever blocks the
// bytes arrive, by the tree reader and by the walk over the file as it is read.
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileInput.h"
#include "scanfile/ScanFileOutput.h"
#include "scanfile/ScanFileReader.h"
#include "scanfile/ScanFileStream.h"
#include "scanfile/ScanFileStreamSearch.h"

#include "Sanitizers.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tree as text: a file is name=size with its flags, a folder name/(...).
void Render(const TScanFileTree& tree, uint32_t folder, std::string& out) {
    out += '(';
    bool first = true;
    for (const TScanFileEntry& e : tree.EntriesOf(tree.Folders[folder])) {
        if (!first) out += ',';
        first = false;
        out += tree.Name(e);
        if (e.IsDir()) {
            out += '/';
            if (tree.Folders[e.Folder].ReadError) out += "!err";
            if (e.Excluded) out += "!excl" + std::to_string(e.Excluded);
            Render(tree, e.Folder, out);
            continue;
        }
        out += '=' + std::to_string(e.Size);
        if (e.DiskSize) out += ":" + std::to_string(e.DiskSize);
        if (e.Has(sfNotReg)) out += "!notreg";
        if (e.Excluded) out += "!excl" + std::to_string(e.Excluded);
        if (e.Has(sfHasIno)) out += "#" + std::to_string(e.Dev) + "." + std::to_string(e.Ino);
        if (e.Has(sfHardLinks)) out += "!links" + std::to_string(e.NLink);
        if (e.Has(sfLinkRepeat)) out += "!repeat";
    }
    out += ')';
}

std::string Render(const TScanFileTree& tree) {
    std::string out = tree.RootName;
    if (tree.Folders.empty()) return out + "<none>";
    Render(tree, 0, out);
    return out;
}

const std::string kHead = "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n";

struct TGood {
    const char* What;
    std::string Input;
    std::string Tree;
};

TEST(ScanFileReader, ReadsEveryFieldAsWritten) {
    const TGood cases[] = {
        {"an empty root, minor 0", "[1,0,{},[{\"name\":\"/x\"}]]", "/x()"},
        {"minor 1", "[1,1,{},[{\"name\":\"/x\"},{\"name\":\"f\",\"asize\":3}]]", "/x(f=3)"},
        {"sizes, folders, a link and a FIFO",
         kHead + "[{\"name\":\"/r\",\"asize\":4096,\"dev\":9},\n{\"name\":\"a\",\"asize\":5,\"dsize\":4096},\n"
                 "[{\"name\":\"d\",\"asize\":4096},\n{\"name\":\"g\",\"asize\":10000,\"dsize\":12288}],\n"
                 "{\"name\":\"sym\",\"asize\":1,\"notreg\":true},\n{\"name\":\"fifo\",\"notreg\":true}]]\n",
         "/r(a=5:4096,d/(g=10000:12288),sym=1!notreg,fifo=0!notreg)"},
        {"hard links and devices: a file takes its folder's device",
         kHead + "[{\"name\":\"/r\",\"dev\":9},[{\"name\":\"m\",\"dev\":12},"
                 "{\"name\":\"h\",\"asize\":5,\"ino\":77,\"hlnkc\":true,\"nlink\":2}],"
                 "{\"name\":\"h2\",\"asize\":5,\"ino\":77,\"hlnkc\":true,\"nlink\":2}]]",
         "/r(m/(h=5#12.77!links2),h2=5#9.77!links2)"},
        {"what was left out, and why",
         kHead + "[{\"name\":\"/r\"},{\"name\":\"p\",\"excluded\":\"pattern\"},"
                 "{\"name\":\"o\",\"excluded\":\"otherfs\"},[{\"name\":\"m\",\"dev\":41,\"excluded\":\"othfs\"}],"
                 "{\"name\":\"k\",\"excluded\":\"kernfs\"},"
                 "{\"name\":\"l\",\"excluded\":\"frmlnk\"},{\"name\":\"q\",\"excluded\":\"new\"},"
                 "{\"name\":\"t\",\"excluded\":true},{\"name\":\"n\",\"excluded\":false}]]",
         "/r(p=0!excl1,o=0!excl2,m/!excl2(),k=0!excl3,l=0!excl4,q=0!excl5,t=0!excl5,n=0)"},
        {"folders that could not be read",
         kHead + "[{\"name\":\"/r\"},[{\"name\":\"e\",\"read_error\":true}],"
                 "[{\"name\":\"ok\",\"read_error\":false}]]]",
         "/r(e/!err(),ok/())"},
        {"unknown keys and extended fields are passed over, nested values too",
         kHead + "[{\"name\":\"/r\",\"uid\":0,\"mode\":16877},{\"name\":\"f\",\"asize\":1,"
                 "\"mtime\":1.5e9,\"x\":{\"y\":[1,{\"z\":null},\"s\\\"]\"],\"w\":false},\"v\":-0.5}]]",
         "/r(f=1)"},
        {"escapes, a surrogate pair and bytes that are not UTF-8",
         kHead + "[{\"name\":\"\\/r\"},{\"name\":\"q\\\"b\\\\s\\b\\f\\n\\r\\t\"},"
                 "{\"name\":\"\\u00e9\\ud83d\\ude00\"},{\"name\":\"bad\xff\xfe\"}]]",
         "/r(q\"b\\s\b\f\n\r\t=0,\xc3\xa9\xf0\x9f\x98\x80=0,bad\xff\xfe=0)"},
        {"white space anywhere between tokens",
         " \n\t[ 1 , 2 ,\r\n { } ,\n [ { \"name\" : \"/r\" } ,\n  [ { \"name\" : \"d\" } ] , { \"name\":\"f\" , \"asize\" : 0 } ]\n ] \n",
         "/r(d/(),f=0)"},
        {"a key given twice: the last one holds",
         kHead + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":1,\"name\":\"b\",\"asize\":2}]]",
         "/r(b=2)"},
        {"the largest sizes the format allows",
         kHead + "[{\"name\":\"/r\"},{\"name\":\"big\",\"asize\":9223372036854775807,"
                 "\"ino\":18446744073709551615,\"hlnkc\":true,\"nlink\":4294967295}]]",
         "/r(big=9223372036854775807#0.18446744073709551615!links4294967295)"},
        {"gdu marks the later names of a file",
         "[1,2,{\"progname\":\"gdu\",\"progver\":\"5.22\",\"timestamp\":1},\n[{\"name\":\"/r\"},"
         "{\"name\":\"h\",\"asize\":5,\"mtime\":1},{\"name\":\"h2\",\"asize\":5,\"ino\":7,\"hlnkc\":true}]]",
         "/r(h=5,h2=5#0.7!links0!repeat)"},
        {"a root name with separators and a colon", "[1,2,{},[{\"name\":\"/a b/c:d\"}]]", "/a b/c:d()"},
    };
    for (const TGood& c : cases) {
        for (size_t block : {SIZE_MAX, size_t(1), size_t(3), size_t(64)}) {
            SCOPED_TRACE(std::string(c.What) + ", blocks of " + std::to_string(block));
            TScanFileTree tree;
            TScanFileError error;
            ASSERT_TRUE(ParseScanFile(c.Input, "t.json", tree, error, block)) << error.Text();
            EXPECT_EQ(Render(tree), c.Tree);
        }
    }
}

TEST(ScanFileReader, MetadataSaysWhoWroteTheFile) {
    TScanFileTree tree;
    TScanFileError error;
    ASSERT_TRUE(ParseScanFile(kHead + "[{\"name\":\"/r\"}]]", "t", tree, error));
    EXPECT_EQ(tree.ProgName, "ncdu");
    EXPECT_EQ(tree.ProgVer, "1.18");
    EXPECT_EQ(tree.Timestamp, 1700000000);
    EXPECT_EQ(tree.Minor, 2);
    ASSERT_TRUE(ParseScanFile("[1,0,{\"timestamp\":-5},[{\"name\":\"/r\"}]]", "t", tree, error));
    EXPECT_EQ(tree.Timestamp, -1);
    EXPECT_EQ(tree.ProgName, "");
}

struct TBad {
    const char* What;
    std::string Input;
    std::string Place; // LINE:COLUMN
    std::string Message;
};

std::string Nested(size_t depth) {
    std::string text = "[1,2,{},[{\"name\":\"/r\"}";
    for (size_t i = 0; i < depth; ++i) text += ",[{\"name\":\"d\"}";
    text.append(depth + 1, ']');
    return text + "]";
}

TEST(ScanFileReader, RefusesDamagedFilesWithThePlace) {
    const std::string root = "[{\"name\":\"/r\"},\n";
    const TBad cases[] = {
        {"an empty file", "", "1:1", "truncated: expected '[' at the start of a scan file"},
        {"not JSON", "hello", "1:1", "expected '[' at the start of a scan file, found 'h'"},
        {"a JSON object", "{\"a\":1}", "1:1", "expected '[' at the start"},
        {"major version 2", "[2,0,{},[{\"name\":\"/\"}]]", "1:5", "format version 2.0 is not supported"},
        {"minor version 3", "[1,3,{},[{\"name\":\"/\"}]]", "1:5", "format version 1.3 is not supported"},
        {"a version out of range", "[1,10001,{}", "1:4", "\"minor version\" is too large"},
        {"a version that is text", "[\"1\",2,{}", "1:2", "\"major version\" is not a number"},
        {"metadata that is not an object", "[1,2,[],[{\"name\":\"/\"}]]", "1:6", "expected the metadata object, found '['"},
        {"no root info object", "[1,2,{},[]]", "1:10", "expected the root folder's info object, found ']'"},
        {"a root that is a file", "[1,2,{},{\"name\":\"/\"}]", "1:9", "expected the root folder's '['"},
        {"truncated inside an entry", kHead + root + "{\"name\":\"a\",\"asize\":1", "3:22", "truncated inside an entry"},
        {"truncated inside a string", kHead + root + "{\"name\":\"ab", "3:12", "truncated inside a string"},
        {"truncated between entries", kHead + root + "{\"name\":\"a\"}", "3:13", "truncated: a folder is not closed"},
        {"the outer array not closed", kHead + root + "{\"name\":\"a\"}]", "3:14", "truncated: expected ']' after the root folder"},
        {"data after the end", kHead + root + "{\"name\":\"a\"}]]\n[", "4:1", "data after the end of the scan"},
        {"a name with a separator", kHead + root + "{\"name\":\"a/b\"}]]", "3:1", "a name with '/' below the root"},
        {"a name \".\"", kHead + root + "{\"name\":\".\"}]]", "3:1", "an entry named \".\""},
        {"a folder named \"..\"", kHead + root + "[{\"name\":\"..\"}]]]", "3:2", "an entry named \"..\""},
        {"an empty name", kHead + root + "{\"name\":\"\"}]]", "3:1", "an entry with an empty name"},
        {"an empty root name", kHead + "[{\"name\":\"\"}]]", "2:2", "the root has an empty name"},
        {"a NUL in a name", kHead + root + "{\"name\":\"a\\u0000b\"}]]", "3:1", "a name with a NUL character"},
        {"an entry without a name", kHead + root + "{\"asize\":1}]]", "3:1", "an entry without a name"},
        {"a name that is a number", kHead + root + "{\"name\":5}]]", "3:9", "expected a string for \"name\", found '5'"},
        {"a negative size", kHead + root + "{\"name\":\"a\",\"asize\":-1}]]", "3:21", "\"asize\" is negative"},
        {"a size that is text", kHead + root + "{\"name\":\"a\",\"dsize\":\"12\"}]]", "3:21", "\"dsize\" is not a number"},
        {"a size that is null", kHead + root + "{\"name\":\"a\",\"asize\":null}]]", "3:21", "\"asize\" is not a number"},
        {"a size with a fraction", kHead + root + "{\"name\":\"a\",\"asize\":1.5}]]", "3:21", "\"asize\" is not a whole number"},
        {"a size with an exponent", kHead + root + "{\"name\":\"a\",\"asize\":1e3}]]", "3:21", "\"asize\" is not a whole number"},
        {"a size past 2^63 - 1", kHead + root + "{\"name\":\"a\",\"asize\":9223372036854775808}]]", "3:21", "\"asize\" is too large"},
        {"a size past 64 bits", kHead + root + "{\"name\":\"a\",\"asize\":123456789012345678901}]]", "3:21", "\"asize\" is too large"},
        {"a link count past 32 bits", kHead + root + "{\"name\":\"a\",\"nlink\":4294967296}]]", "3:21", "\"nlink\" is too large"},
        {"a flag that is a number", kHead + root + "{\"name\":\"a\",\"hlnkc\":1}]]", "3:21", "\"hlnkc\" is not true or false"},
        {"a misspelt literal", kHead + root + "{\"name\":\"a\",\"notreg\":tru}]]", "3:25", "invalid JSON value"},
        {"a number with a bare dot", kHead + root + "{\"name\":\"a\",\"x\":1.}]]", "3:19", "invalid number"},
        {"a leading plus", kHead + root + "{\"name\":\"a\",\"x\":+1}]]", "3:17", "expected a value, found '+'"},
        {"a raw newline in a name", kHead + root + "{\"name\":\"a\nb\"}]]", "3:11", "a control character inside a string"},
        {"an unknown escape", kHead + root + "{\"name\":\"a\\x\"}]]", "3:12", "invalid escape in a string"},
        {"a short \\u escape", kHead + root + "{\"name\":\"a\\u12\"}]]", "3:15", "invalid \\u escape"},
        {"a lone high surrogate", kHead + root + "{\"name\":\"\\ud800x\"}]]", "3:16", "a lone surrogate"},
        {"a lone low surrogate", kHead + root + "{\"name\":\"\\udc00\"}]]", "3:16", "a lone surrogate"},
        {"a missing comma", kHead + root + "{\"name\":\"a\"}{\"name\":\"b\"}]]", "3:13", "expected ',' or ']' in a folder, found '{'"},
        {"a missing colon", kHead + root + "{\"name\" \"a\"}]]", "3:9", "expected ':', found '\"'"},
        {"a trailing comma", kHead + root + "{\"name\":\"a\"},]]", "3:14", "expected an entry ('{' or '['), found ']'"},
        {"a number where an entry goes", kHead + root + "5]]", "3:1", "expected an entry ('{' or '['), found '5'"},
        {"a name longer than the bound", kHead + root + "{\"name\":\"" + std::string(kScanFileMaxName + 1, 'n') + "\"}]]",
         "3:9", "a name longer than 65536 bytes"},
        {"a skipped value nested too deeply",
         kHead + root + "{\"name\":\"a\",\"x\":" + std::string(kScanFileMaxSkipDepth + 1, '[') + "}]]",
         "3:" + std::to_string(17 + kScanFileMaxSkipDepth), "values nested too deeply"},
        {"a byte that is not text", kHead + root + std::string("\x01]]", 3), "3:1", "found byte 0x01"},
    };
    for (const TBad& c : cases) {
        for (size_t block : {SIZE_MAX, size_t(1), size_t(2), size_t(5)}) {
            SCOPED_TRACE(std::string(c.What) + ", blocks of " + std::to_string(block));
            TScanFileTree tree;
            TScanFileError error;
            EXPECT_FALSE(ParseScanFile(c.Input, "bad.json", tree, error, block));
            EXPECT_EQ(error.Text().rfind("bad.json:" + c.Place + ": ", 0), 0u) << error.Text();
            EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
            EXPECT_TRUE(tree.Folders.empty() && tree.Entries.empty() && tree.RootName.empty());

            // Walked as it is read, the file gives the same error at the same
            // place, whether found before the tree or part way through it,
            // and leaves no results.
            TScanFileStream stream;
            TFolderAndExtInfo info;
            stream.OpenBytes(c.Input, "bad.json", block);
            EXPECT_FALSE(info.Scan(stream));
            EXPECT_TRUE(stream.Failed());
            EXPECT_EQ(stream.Error().Text(), error.Text());
            EXPECT_EQ(info.Folders.Count(), 0);
            EXPECT_EQ(info.Extensions.Count(), 0);
            EXPECT_EQ(info.TotalSize(), 0);
            EXPECT_EQ(info.RootPath(), "");
        }
    }
}

TEST(ScanFileReader, NestingDeepAsARealTreeNeedsNoStack) {
    TScanFileTree tree;
    TScanFileError error;
    ASSERT_TRUE(ParseScanFile(Nested(100000), "deep", tree, error)) << error.Text();
    ASSERT_EQ(tree.Folders.size(), 100001u);
    // Each folder holds the next one only.
    EXPECT_EQ(tree.Folders[0].Count, 1u);
    EXPECT_EQ(tree.Folders[100000].Count, 0u);
    EXPECT_EQ(tree.Entries[tree.Folders[99999].First].Folder, 100000u);
}

TEST(ScanFileReader, RefusesNestingPastTheBound) {
    TScanFileTree tree;
    TScanFileError error;
    EXPECT_FALSE(ParseScanFile(Nested(kScanFileMaxDepth), "deeper", tree, error));
    EXPECT_NE(error.Message.find("folders nested deeper than 1048576"), std::string::npos);
    // At the '[' of the first folder too many.
    EXPECT_EQ(error.Offset, 22 + 14 * (kScanFileMaxDepth - 1) + 1);
    EXPECT_TRUE(tree.Folders.empty());
}

std::string Written(const std::string& path, const std::string& bytes) {
    TScanFileOutput out;
    EXPECT_TRUE(out.Open(path)) << out.Error();
    EXPECT_TRUE(out.Write(bytes));
    EXPECT_TRUE(out.Finish()) << out.Error();
    return path;
}

// Written as the name says, read as the first bytes say: a file renamed, or
// one with no name, still reads.
TEST(ScanFileReader, CompressedAsTheFirstBytesSay) {
    TempTree t;
    const std::string text = kHead + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":7}]]\n";
    for (const char* name : {"s.json", "s.json.gz", "s.json.zst"}) {
        SCOPED_TRACE(name);
        TScanFileTree tree;
        TScanFileError error;
        const std::string written = Written(t.Path(name), text);
        ASSERT_TRUE(ReadScanFile(written, tree, error)) << error.Text();
        EXPECT_EQ(Render(tree), "/r(a=7)");
        for (const char* other : {".json", ".gz", ".zst", ""}) {
            const std::string renamed = t.Path(std::string("renamed") + other);
            ASSERT_EQ(::rename(written.c_str(), renamed.c_str()), 0);
            ASSERT_TRUE(ReadScanFile(renamed, tree, error)) << other << ": " << error.Text();
            EXPECT_EQ(Render(tree), "/r(a=7)") << other;
            ASSERT_EQ(::rename(renamed.c_str(), written.c_str()), 0);
        }
    }
    // gzip members one after another, as cat a.gz b.gz gives them.
    {
        TScanFileOutput a, b;
        const std::string one = t.Path("1.gz"), two = t.Path("2.gz");
        Written(one, text.substr(0, 20));
        Written(two, text.substr(20));
        const std::string both = t.Path("both.json.gz");
        ASSERT_EQ(std::system(("cat '" + one + "' '" + two + "' > '" + both + "'").c_str()), 0);
        TScanFileTree tree;
        TScanFileError error;
        ASSERT_TRUE(ReadScanFile(both, tree, error)) << error.Text();
        EXPECT_EQ(Render(tree), "/r(a=7)");
    }
}

TEST(ScanFileReader, DamagedFilesAndFilesThatCannotBeRead) {
    TempTree t;
    const std::string text = kHead + "[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":7}]]\n";
    std::string gz, zst;
    {
        Written(t.Path("w.gz"), text);
        Written(t.Path("w.zst"), text);
        TScanFileInput in;
        auto slurp = [](const std::string& path) {
            std::string s;
            FILE* f = std::fopen(path.c_str(), "rb");
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
            std::fclose(f);
            return s;
        };
        gz = slurp(t.Path("w.gz"));
        zst = slurp(t.Path("w.zst"));
    }
    std::string gzDamaged = gz;
    gzDamaged[gz.size() / 2] = static_cast<char>(gzDamaged[gz.size() / 2] ^ 0x55);
    gzDamaged[gz.size() / 2 + 1] = static_cast<char>(gzDamaged[gz.size() / 2 + 1] ^ 0x55);
    std::string zstDamaged = zst;
    zstDamaged[zst.size() / 2] = static_cast<char>(zstDamaged[zst.size() / 2] ^ 0x55);
    // Damage in compressed data is named as such, with no place in the
    // unpacked text (line 0); a fault of the JSON has its place.
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Message;
        bool Placed;
    } cases[] = {
        {"cut.json.gz", gz.substr(0, gz.size() - 6), "the gzip data is truncated", false},
        {"cut.json.zst", zst.substr(0, zst.size() - 3), "the zstd data is truncated", false},
        {"damaged.json.gz", gzDamaged, "gzip data damaged at byte ", false},
        {"damaged.json.zst", zstDamaged, "zstd data damaged at byte ", false},
        {"damaged-named.json", gzDamaged, "gzip data damaged at byte ", false},
        {"cut.json", text.substr(0, text.size() - 5), "truncated", true},
        {"plain-named.json.zst", text.substr(0, text.size() - 5), "truncated", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = t.Path(c.Name);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(c.Bytes.data(), 1, c.Bytes.size(), f);
        std::fclose(f);
        TScanFileTree tree;
        TScanFileError error;
        EXPECT_FALSE(ReadScanFile(path, tree, error));
        EXPECT_EQ(error.File, path);
        EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Text();
        EXPECT_EQ(error.Line >= 1, c.Placed) << error.Text();
        EXPECT_TRUE(tree.Folders.empty());
    }
    TScanFileTree tree;
    TScanFileError error;
    EXPECT_FALSE(ReadScanFile(t.Path("missing.json"), tree, error));
    EXPECT_EQ(error.Text(), t.Path("missing.json") + ": cannot open: No such file or directory");
    EXPECT_FALSE(ReadScanFile(t.Root(), tree, error));
    EXPECT_NE(error.Text().find(": read error: Is a directory"), std::string::npos) << error.Text();
}

// Past 2 GiB of data the place is still right: offsets and columns are 64-bit.
TEST(ScanFileReader, PlacesPastTwoGigabytes) {
    TempTree t;
    const std::string path = t.Path("huge.json.zst");
    TScanFileOutput out;
    ASSERT_TRUE(out.Open(path));
    out.Write(kHead + "[{\"name\":\"/r\"}");
    const std::string spaces(1 << 20, ' ');
    for (int i = 0; i < 2049; ++i) out.Write(spaces);
    out.Write("x");
    ASSERT_TRUE(out.Finish()) << out.Error();
    TScanFileTree tree;
    TScanFileError error;
    EXPECT_FALSE(ReadScanFile(path, tree, error));
    const uint64_t offset = kHead.size() + 14 + 2049ull * (1 << 20);
    EXPECT_EQ(error.Offset, offset);
    EXPECT_EQ(error.Line, 2u);
    EXPECT_EQ(error.Column, 15 + 2049ull * (1 << 20));
    EXPECT_NE(error.Message.find("found 'x'"), std::string::npos) << error.Text();
}

} // namespace

namespace {

// A file that lists more than memory holds is refused where the memory ran
// out, not ended by the process being killed.
TEST(ScanFileReader, RefusesAFileLargerThanMemory) {
    if (kSanitizerShadowMemory)
        GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit";
    TempTree t;
    const std::string path = t.Path("many.json.zst");
    {
        TScanFileOutput out;
        ASSERT_TRUE(out.Open(path));
        out.Write(kHead + "[{\"name\":\"/r\"}");
        for (int i = 0; i < 6000000; ++i) out.Write(",\n{\"name\":\"f\",\"asize\":1}");
        out.Write("]]\n");
        ASSERT_TRUE(out.Finish()) << out.Error();
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct rlimit limit {256ull << 20, 256ull << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        TScanFileTree tree;
        TScanFileError error;
        const bool ok = ReadScanFile(path, tree, error);
        const bool refused = !ok && error.Message == "not enough memory to hold the scan" &&
                             error.Line > 2 && tree.Entries.empty();
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
