#include "util/UVerInfo.h"

#include "TempTree.h"
#include "VersionDataBuilder.h"
#include "platform/VersionData.h"

#include <gtest/gtest.h>

#include <fstream>

#include <cstring>

namespace {

TVerNode StringTable(const std::string& key, std::vector<TVerNode> values) {
    return TVerNode{key, {}, std::move(values)};
}

// Version data shaped as the build writes it, with the given translation
// entries and string tables.
TBytes VersionData(std::initializer_list<std::pair<uint16_t, uint16_t>> translations,
                   std::vector<TVerNode> tables) {
    TVerNode root{"VS_VERSION_INFO", TBytes(52, 0), {}};
    root.Children.push_back(TVerNode{"StringFileInfo", {}, std::move(tables)});
    root.Children.push_back(
        TVerNode{"VarFileInfo", {}, {TVerNode{"Translation", TranslationValue(translations), {}}}});
    return root.Bytes();
}

struct VersionFile {
    TempTree tree;
    std::string path = tree.Path("crafted");
    explicit VersionFile(const TBytes& data, TElfOptions options = {}) {
        WriteFile(path, MakeElf(VersionSectionName, data, options));
    }
};

} // namespace

TEST(UVerInfo, OwnExecutableCarriesTheBuildVersion) {
    EXPECT_EQ(GetExeFileVersion(), "1.2.2.0");
    EXPECT_EQ(GetExePath(), GetModulePath(nullptr));
    EXPECT_EQ(GetModulePath(reinterpret_cast<const void*>(&GetExePath)), GetExePath());

    TVersionInfo info(GetExePath());
    ASSERT_TRUE(info.Valid());
    EXPECT_EQ(info.GetTranslationText(), "041904E3");
    EXPECT_EQ(info.GetFileVersion(), "1.2.2.0");
    EXPECT_EQ(info.GetValue("ProductVersion"), "1.0.0.0");
    uint32_t handle = 0;
    ASSERT_EQ(VersionDataSize(GetExePath().c_str(), handle), info.InfoSize());
    std::vector<uint8_t> data(info.InfoSize());
    ASSERT_TRUE(ReadVersionData(GetExePath().c_str(), handle, info.InfoSize(), data.data()));
    for (const char* empty : {"CompanyName", "FileDescription", "InternalName", "LegalCopyright",
                              "LegalTrademarks", "OriginalFilename", "ProductName", "Comments"}) {
        EXPECT_EQ(info.GetValue(empty), "") << empty;
        // Present and empty, not missing.
        const std::string path = std::string("\\StringFileInfo\\041904E3\\") + empty;
        const void* value = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(QueryValue(data, path.c_str(), value, length)) << empty;
        EXPECT_EQ(length, 1u) << empty;
    }
}

TEST(UVerInfo, FixedPartHoldsFileAndProductVersion) {
    const std::string exe = GetExePath();
    uint32_t handle = 0;
    const uint32_t size = VersionDataSize(exe.c_str(), handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> data(size);
    ASSERT_TRUE(ReadVersionData(exe.c_str(), handle, size, data.data()));
    const void* value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(QueryValue(data, "\\", value, length));
    ASSERT_EQ(length, 52u);
    uint32_t fixed[13];
    std::memcpy(fixed, value, sizeof fixed);
    EXPECT_EQ(fixed[0], 0xFEEF04BDu);
    EXPECT_EQ(fixed[2], 0x00010002u); // file version 1.2
    EXPECT_EQ(fixed[3], 0x00020000u); // .2.0
    EXPECT_EQ(fixed[4], 0x00010002u); // product version
    EXPECT_EQ(fixed[5], 0x00020000u);
    EXPECT_EQ(fixed[8], 4u); // 32-bit Windows
    EXPECT_EQ(fixed[9], 1u); // an application
}

#ifdef QUORVIX_SCAN_PATH
TEST(UVerInfo, CommandLineToolCarriesTheBuildVersion) {
    EXPECT_EQ(GetFileVersionText(QUORVIX_SCAN_PATH), "1.2.2.0");
}
#endif

#ifdef QUORVIX_EXECUTABLES_LIST
// The build writes the list of every executable it makes; ctest runs after
// the whole build, so each of them is there.
TEST(UVerInfo, EveryBuiltExecutableCarriesTheBuildVersion) {
    std::ifstream list(QUORVIX_EXECUTABLES_LIST);
    ASSERT_TRUE(list) << QUORVIX_EXECUTABLES_LIST;
    int count = 0;
    for (std::string path; std::getline(list, path);) {
        if (path.empty()) continue;
        ++count;
        EXPECT_EQ(GetFileVersionText(path), "1.2.2.0") << path;
    }
    EXPECT_GT(count, 1);
}
#endif

TEST(UVerInfo, FilesWithoutVersionDataGiveEmptyText) {
    TempTree tree;
    WriteFile(tree.Path("text.txt"), TBytes{'1', '.', '2', '\n'});
    WriteFile(tree.Path("empty"), {});
    WriteFile(tree.Path("plain-elf"), MakeElf(".data", VersionData({{0x0419, 0x04E3}}, {})));
    WriteFile(tree.Path("longer-name"), MakeElf(".quorvix.verinfo.x", {1, 2, 3, 4}));
    tree.Dir("folder");
    tree.Fifo("fifo");
    for (const char* name : {"text.txt", "empty", "plain-elf", "longer-name", "folder",
                             "fifo", "missing", "missing/below"}) {
        TVersionInfo info(tree.Path(name));
        EXPECT_FALSE(info.Valid()) << name;
        EXPECT_EQ(info.InfoSize(), 0u) << name;
        EXPECT_EQ(info.GetTranslationText(), "") << name;
        EXPECT_FALSE(info.GetTranslation()) << name;
        EXPECT_EQ(GetFileVersionText(tree.Path(name)), "") << name;
    }
    EXPECT_EQ(GetFileVersionText(""), "");
}

TEST(UVerInfo, TranslationTextOfCraftedData) {
    const struct {
        uint16_t language, codePage;
        const char* text;
        TElfOptions elf;
    } cases[] = {
        {0x0419, 0x04E3, "041904E3", {}},
        {0x0409, 0x04B0, "040904B0", {}},
        {0x0007, 0x0000, "00070000", {}},
        {0xABCD, 0xEF01, "ABCDEF01", {}},
        {0x0409, 0x04B0, "040904B0", {false, false}},
        {0x0409, 0x04B0, "040904B0", {true, true}},
        {0x0409, 0x04B0, "040904B0", {false, true}},
    };
    for (const auto& c : cases) {
        const std::string table = c.text;
        VersionFile file(VersionData({{c.language, c.codePage}},
                                     {StringTable(table, {TVerNode::Text("FileVersion", "9.8")})}),
                         c.elf);
        TVersionInfo info(file.path);
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(info.Valid());
        EXPECT_EQ(info.GetTranslationText(), c.text);
        ASSERT_TRUE(info.GetTranslation());
        EXPECT_EQ(info.GetTranslation()->Language, c.language);
        EXPECT_EQ(info.GetTranslation()->CodePage, c.codePage);
        EXPECT_EQ(info.GetFileVersion(), "9.8");
    }
}

TEST(UVerInfo, ValuesOfCraftedData) {
    TVerNode cut{"FileVersion", {'1', '.', '2', 0, 'j', 'u', 'n', 'k', 0}, {}};
    TVerNode unterminated{"Comments", {'a', 'b', 'c'}, {}};
    const struct {
        const char* what;
        TBytes data;
        const char* name;
        const char* value;
    } cases[] = {
        {"a value ends at its first zero byte",
         VersionData({{0x0409, 0x04B0}}, {StringTable("040904B0", {cut})}), "FileVersion", "1.2"},
        {"a value without a zero byte ends with its length",
         VersionData({{0x0409, 0x04B0}}, {StringTable("040904B0", {unterminated})}), "Comments",
         "abc"},
        {"only the first translation is tried",
         VersionData({{0x0409, 0x04B0}, {0x0419, 0x04E3}},
                     {StringTable("041904E3", {TVerNode::Text("FileVersion", "1.0")})}),
         "FileVersion", ""},
        {"the first translation's table answers",
         VersionData({{0x0419, 0x04E3}, {0x0409, 0x04B0}},
                     {StringTable("040904B0", {TVerNode::Text("FileVersion", "2.0")}),
                      StringTable("041904E3", {TVerNode::Text("FileVersion", "1.0")})}),
         "FileVersion", "1.0"},
        {"a name missing from the table",
         VersionData({{0x0409, 0x04B0}}, {StringTable("040904B0", {})}), "FileVersion", ""},
        {"names compare without letter case",
         VersionData({{0x0409, 0x04B0}}, {StringTable("040904b0", {TVerNode::Text("fileversion", "3")})}),
         "FileVersion", "3"},
        {"no translation entry", VersionData({}, {StringTable("", {TVerNode::Text("FileVersion", "4")})}),
         "FileVersion", ""},
        {"a name that makes the path too long",
         VersionData({{0x0409, 0x04B0}},
                     {StringTable("040904B0", {TVerNode::Text(std::string(240, 'N'), "5")})}),
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN",
         ""},
    };
    for (const auto& c : cases) {
        VersionFile file(c.data);
        EXPECT_EQ(TVersionInfo(file.path).GetValue(c.name), c.value) << c.what;
    }
}

TEST(UVerInfo, TranslationShorterThanOneEntryIsNone) {
    TVerNode root{"VS_VERSION_INFO", TBytes(52, 0), {}};
    root.Children.push_back(TVerNode{"VarFileInfo", {}, {TVerNode{"Translation", {0x19, 0x04}, {}}}});
    VersionFile file(root.Bytes());
    TVersionInfo info(file.path);
    EXPECT_TRUE(info.Valid());
    EXPECT_FALSE(info.GetTranslation());
    EXPECT_EQ(info.GetTranslationText(), "");
}

TEST(UVerInfo, DamagedDataGivesNothing) {
    const TBytes good = VersionData({{0x0419, 0x04E3}},
                                    {StringTable("041904E3", {TVerNode::Text("FileVersion", "1")})});
    const struct {
        const char* what;
        size_t at;
        uint8_t byte;
    } cases[] = {
        {"root longer than its data", 1, 0xFF},
        {"root too short for its key", 0, 4},
        {"root value longer than the root", 3, 0xFF},
        {"first child of zero length", 0x48, 0},
        {"first child longer than the root", 0x49, 0xFF},
        {"root key without its zero byte", 0, 0x13},
    };
    {
        VersionFile intact(good);
        ASSERT_EQ(TVersionInfo(intact.path).GetFileVersion(), "1");
    }
    for (const auto& c : cases) {
        TBytes data = good;
        ASSERT_LT(c.at, data.size());
        data[c.at] = c.byte;
        VersionFile file(data);
        TVersionInfo info(file.path);
        EXPECT_EQ(info.GetFileVersion(), "") << c.what;
        EXPECT_EQ(info.GetTranslationText(), "") << c.what;
    }
}

TEST(VersionData, SectionOutsideTheFileIsNone) {
    TBytes image = MakeElf(VersionSectionName, {4, 0, 0, 0});
    TVersionSection section;
    ASSERT_TRUE(FindVersionSection(image, section));
    const struct {
        const char* what;
        size_t keep;
    } cases[] = {
        {"cut inside the section table", image.size() - 1},
        {"cut inside the header", 40},
        {"cut after the magic", 4},
        {"nothing", 0},
    };
    for (const auto& c : cases) {
        TBytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.keep));
        EXPECT_FALSE(FindVersionSection(cut, section)) << c.what;
        TempTree tree;
        WriteFile(tree.Path("cut"), cut);
        uint32_t handle = 0;
        EXPECT_EQ(VersionDataSize(tree.Path("cut").c_str(), handle), 0u) << c.what;
    }
}
