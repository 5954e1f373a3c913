#include "platform/TextCompare.h"

#include <gtest/gtest.h>

namespace {
int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}
} // namespace

TEST(CompareTextIgnoreCase, Table) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {".jpg", ".JPG", 0},
        {".\xC3\x84RGER", ".\xC3\xA4rger", 0}, // Ä / ä
        {".\xCE\xA3", ".\xCF\x83", 0},         // Σ / σ
        {".\xD0\x81", ".\xD1\x91", 0},         // Ё / ё
        {"", ".a", -1},
        {".a", ".b", -1},
        {".B", ".a", 1},
        {".a", ".ab", -1},
        {".z", ".\xC3\xA4", -1},   // ASCII before other letters
        {".\xff", ".\xC3\xA4", 1}, // invalid bytes after every letter
        {".\xff", ".\xfe", 1},
        {".\xff", ".\xff", 0},
        {".x\xC3", ".x\xC3\xA4", 1}, // a cut sequence is a byte of its own
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareTextIgnoreCase(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareTextIgnoreCase(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}
