// The packed folders of a scan: what goes in comes out, in path byte
// order, whatever the bytes of the paths; a value cut short, garbled or
// made wrong inside a sound frame gives an error naming the store, never a
// crash or another list.
#include "store/FolderSet.h"
#include "store/StoreBackend.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <zstd.h>

using namespace std::string_literals;

namespace {

struct TFolder {
    std::string Path;
    int64_t Size, Files;
    bool operator==(const TFolder&) const = default;
};

std::vector<TFolder> Unpacked(std::string_view set) {
    std::vector<TFolder> r;
    UnpackFolderSet(set, "/s.sqlite", [&](std::string_view path, int64_t size, int64_t files) {
        r.push_back({std::string(path), size, files});
    });
    return r;
}

std::string Packed(const std::vector<TFolder>& folders) {
    std::vector<TFolderSetEntry> entries;
    for (const TFolder& f : folders)
        entries.push_back({f.Path, f.Size, f.Files});
    return PackFolderSet(entries);
}

// A sound frame of format 1 around raw, so that only the content is wrong.
std::string Framed(const std::string& raw) {
    std::string set(1 + ZSTD_compressBound(raw.size()), '\0');
    set[0] = static_cast<char>(kFolderSetFormat);
    set.resize(1 + ZSTD_compress(set.data() + 1, set.size() - 1, raw.data(), raw.size(), 1));
    return set;
}

// Gives the error's text, or "" when the set unpacked.
std::string Fault(std::string_view set) {
    try {
        Unpacked(set);
        return "";
    } catch (const TStoreError& e) {
        EXPECT_TRUE(e.Refused());
        return e.what();
    }
}

const std::vector<TFolder> kFolders = {
    {"b", 10, 1},
    {"a/deep/er", INT64_MAX, 3},
    {"caf\xe9\n/x y", 0, 0},
    {"a", 1ll << 40, 200},
    {"a/deep", 17, 2},
    {"nul\0in"s, 5, 1},
    {"", 3, 3},
};

} // namespace

TEST(FolderSet, GivesBackWhatWentInInPathByteOrder) {
    std::vector<TFolder> sorted = kFolders;
    std::sort(sorted.begin(), sorted.end(),
              [](const TFolder& a, const TFolder& b) { return a.Path < b.Path; });
    EXPECT_EQ(Unpacked(Packed(kFolders)), sorted);
    EXPECT_TRUE(Unpacked(Packed({})).empty());
    // Bytes above 0x7f sort after ASCII, as the engines compare BLOBs.
    EXPECT_EQ(Unpacked(Packed({{"\xff", 1, 1}, {"z", 2, 2}})),
              (std::vector<TFolder>{{"z", 2, 2}, {"\xff", 1, 1}}));
    // Folders of one path (none in a scan, but a store may hold them) keep
    // their order.
    const std::vector<TFolder> twice = {{"b", 1, 1}, {"a", 2, 2}, {"b", 3, 3}};
    EXPECT_EQ(Unpacked(Packed(twice)),
              (std::vector<TFolder>{{"a", 2, 2}, {"b", 1, 1}, {"b", 3, 3}}));
    // Many folders of one parent take a few bytes each; enough of them that
    // they are sorted in parts on threads and merged.
    std::vector<TFolder> many;
    for (int i = 70000; i-- > 0;)
        many.push_back({"home/user/projects/folder-" + std::to_string(i), i * 4096, i % 7});
    const std::string set = Packed(many);
    EXPECT_LT(set.size(), many.size() * 6);
    const auto back = Unpacked(set);
    std::sort(many.begin(), many.end(),
              [](const TFolder& a, const TFolder& b) { return a.Path < b.Path; });
    EXPECT_EQ(back, many);
}

TEST(FolderSet, DamagedValuesAreRefusedWithTheStoreNamed) {
    const std::string good = Packed(kFolders);
    // Every cut, and every byte garbled: an error, never another list.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::string why = Fault(good.substr(0, n));
        EXPECT_EQ(
            why.rfind("/s.sqlite: the store is damaged: a scan's folders cannot be read (", 0), 0u)
            << n << ": " << why;
    }
    for (size_t i = 0; i < good.size(); ++i)
        for (const int flip : {0x01, 0x80, 0xff}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            EXPECT_NE(Fault(bad), "") << "byte " << i << " ^ " << flip;
        }
    EXPECT_NE(Fault(good + "x"), "");

    // Sound frames around wrong content.
    const struct {
        const char* Name;
        std::string Raw;
        const char* Says;
    } cases[] = {
        {"no count", ""s, "past the end"},
        {"more folders than bytes",
         "\x05\x00\x01"
         "a\x01\x01"s,
         "more folders than"},
        {"a path past the end",
         "\x01\x00\x09"
         "ab\x01\x01"s,
         "past the end"},
        {"shares more than there is",
         "\x02\x00\x01"
         "a\x01\x01\x03\x01"
         "b\x01\x01"s,
         "shares more"},
        {"out of order",
         "\x02\x00\x01"
         "b\x01\x01\x00\x01"
         "a\x01\x01"s,
         "out of order"},
        {"a prefix after its longer path",
         "\x02\x00\x02"
         "ab\x01\x01\x01\x00\x01\x01"s,
         "out of order"},
        {"bytes after the last",
         "\x01\x00\x01"
         "a\x01\x01\x00"s,
         "after the last"},
        {"a number of 65 bits",
         "\x01\x00\x01"
         "a\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02\x01"s,
         "more than 64 bits"},
        {"a number without its end",
         "\x01\x00\x01"
         "a\x01\x80"s,
         "past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string why = Fault(Framed(c.Raw));
        EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    }
    EXPECT_NE(Fault(std::string("\x07") + good.substr(1)).find("unknown format 7"),
              std::string::npos);
    EXPECT_NE(Fault(std::string("\x01not zstd at all")).find("not a compressed frame"),
              std::string::npos);
    // The largest number there is comes through whole.
    EXPECT_EQ(Unpacked(Framed("\x01\x00\x01"
                              "a\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01\x01"s)),
              (std::vector<TFolder>{{"a", -1, 1}}));
}

// The inputs kept by scripts/fuzz-folderset, read as the fuzzer reads them
// (an odd first byte: the rest framed in zstd first): each unpacks in path
// order or is refused, and the kept seeds that are sound give their lists.
TEST(FolderSet, FuzzCorpusUnpacksOrIsRefused) {
    size_t read = 0, sound = 0;
    for (const auto& file : std::filesystem::directory_iterator(QUORVIX_FOLDERSET_CORPUS)) {
        SCOPED_TRACE(file.path().string());
        std::ifstream in(file.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string input = bytes.str();
        if (input.empty()) continue;
        ++read;
        const std::string rest = input.substr(1);
        const std::string set = (input[0] & 1) ? Framed(rest) : rest;
        if (!Fault(set).empty()) continue;
        ++sound;
        const auto folders = Unpacked(set);
        EXPECT_TRUE(std::is_sorted(folders.begin(), folders.end(),
                                   [](auto& a, auto& b) { return a.Path < b.Path; }));
        EXPECT_EQ(Unpacked(Packed(folders)), folders);
    }
    // The folder was found, and not only faults are in it.
    EXPECT_GT(read, 0u);
    EXPECT_GT(sound, 0u);
}
