#include "util/ResultTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(BinarySizeText, Table) {
    const struct {
        int64_t size;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        // Would round to 1024.0 KiB: the next unit instead.
        {1024 * 1024 - 1, "1.0 MiB"},
        {int64_t{4'724'464'025}, "4.4 GiB"},
        {int64_t{25'340'000'000}, "23.6 GiB"},
        {int64_t{25'340'000'000'000}, "23.0 TiB"},
        {int64_t{5} << 50, "5.0 PiB"},
        // A saturated sum: the true size is larger.
        {std::numeric_limits<int64_t>::max(), "at least 8.0 EiB"},
        {std::numeric_limits<int64_t>::max() - 1, "8.0 EiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BinarySizeText(c.size), c.text) << c.size;
}

TEST(ByteCountText, OneByteIsSingular) {
    EXPECT_EQ(ByteCountText(0), "0 bytes");
    EXPECT_EQ(ByteCountText(1), "1 byte");
    EXPECT_EQ(ByteCountText(2), "2 bytes");
    EXPECT_EQ(ByteCountText(1'234'567), "1,234,567 bytes");
}
