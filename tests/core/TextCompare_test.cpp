#include "platform/TextCompare.h"

#include <gtest/gtest.h>

#include <string>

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
        {".\xE2\x84\xAA", ".K", 0},     // the Kelvin sign folds to an ASCII letter
        {".\xC5\xBF", ".S", 0},          // so does the long s
        {".\xC3\xBF", ".\xff", -1},      // ÿ, not the byte 0xFF
    };
    std::string keyA, keyB;
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareTextIgnoreCase(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareTextIgnoreCase(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
        // The hashed lookups find a record by this key: it must tie exactly
        // where the comparison does.
        FoldText(c.a, keyA);
        FoldText(c.b, keyB);
        EXPECT_EQ(keyA == keyB, c.sign == 0) << c.a << " vs " << c.b;
    }
}
