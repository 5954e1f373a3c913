#include "scan/LargestFiles.h"

#include "platform/Paths.h"
#include "scan/ScanRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using TFiles = std::vector<std::pair<std::string, int64_t>>;

TFiles Selected(const TFiles& files, int32_t limit) {
    TExtensionBuffer extensions;
    for (const auto& [path, size] : files) {
        extensions.AddToExtension(ExtractFileExt(path), TPathText(path), size, 1);
    }
    TFileBuffer out;
    out.Append(TPathText(std::string("/stale")), 1); // replaced, not kept
    LargestFiles(extensions, limit, out);
    TFiles r;
    for (int32_t i = 0; i < out.Count(); ++i)
        r.emplace_back(out.Items[i].Path.Str(), out.Items[i].Size);
    return r;
}

} // namespace

TEST(LargestFiles, AcrossTypesLargestFirstBounded) {
    // Records in the order of the extensions met: .iso, .txt, none, .bin.
    const TFiles files = {{"/r/a.iso", 50}, {"/r/b.txt", 70}, {"/r/c", 5},
                          {"/r/d.iso", 70}, {"/r/e.bin", 0},  {"/r/f.txt", 3000000000000}};
    const struct {
        int32_t limit;
        TFiles expected;
    } cases[] = {
        {0, {}},
        {-1, {}},
        {1, {{"/r/f.txt", 3000000000000}}},
        // Equal sizes in the records' order: .iso's before .txt's.
        {3, {{"/r/f.txt", 3000000000000}, {"/r/d.iso", 70}, {"/r/b.txt", 70}}},
        {100,
         {{"/r/f.txt", 3000000000000},
          {"/r/d.iso", 70},
          {"/r/b.txt", 70},
          {"/r/a.iso", 50},
          {"/r/c", 5},
          {"/r/e.bin", 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Selected(files, c.limit), c.expected) << "limit " << c.limit;
    EXPECT_EQ(Selected({}, 10), TFiles{});
}

// Many files, in an order that keeps replacing the kept ones: the result is
// the sort of the whole cut to the limit.
TEST(LargestFiles, SameAsAFullSortCut) {
    TFiles files;
    for (int i = 0; i < 5000; ++i)
        files.emplace_back("/r/f" + std::to_string(i) + (i % 3 ? ".a" : ".b"),
                           (i * 7919) % 1009);
    TFiles sorted = Selected(files, 100000);
    ASSERT_EQ(sorted.size(), files.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i - 1].second, sorted[i].second);
    sorted.resize(300);
    EXPECT_EQ(Selected(files, 300), sorted);
}
