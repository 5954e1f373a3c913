// Replays the inputs kept from fuzzing the version reader (scripts/fuzz-version):
// each is read as a file and as data in memory, and must give an answer.
#include "util/UVerInfo.h"

#include "platform/VersionData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(VersionCorpus, EveryKeptInputReadsSafely) {
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(QUORVIX_VERSION_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

        TVersionInfo info(path);
        const std::string version = info.GetFileVersion();
        EXPECT_LE(version.size(), MaxVersionDataSize);
        // The file and the same bytes in memory agree.
        TVersionSection section;
        EXPECT_EQ(info.Valid(), FindVersionSection(bytes, section));
        if (info.Valid()) {
            EXPECT_EQ(info.InfoSize(), section.Size);
        }
        // The raw bytes as version data: any answer lies inside them.
        for (const char* sub : {"\\", "\\VarFileInfo\\Translation",
                                "\\StringFileInfo\\041904E3\\FileVersion"}) {
            const uint8_t* value = nullptr;
            uint32_t length = 0;
            if (QueryVersionValue(bytes, sub, value, length)) {
                EXPECT_GE(value, bytes.data());
                EXPECT_LE(value + length, bytes.data() + bytes.size());
            }
        }
    }
    EXPECT_GT(files, 0u);
}

TEST(VersionCorpus, SeedsCarryTheBuildVersion) {
    for (const char* seed : {"seed-elf64", "seed-elf32"}) {
        const std::string path = std::string(QUORVIX_VERSION_CORPUS) + "/" + seed;
        EXPECT_EQ(GetFileVersionText(path), "1.2.2.0") << seed;
        EXPECT_EQ(TVersionInfo(path).GetTranslationText(), "041904E3") << seed;
    }
}
