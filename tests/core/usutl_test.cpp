/*
 * Pins down the string helpers by exact results: the trailing character, grouped digits, text
 * search and the upper-case tables. The table-driven tests loop over literal rows and print the
 * row's input on failure, since the shared loop line would not tell which row broke. Search
 * positions count from 1, which leaves 0 free to mean "not found".
 */
#include "util/usutl.h"

#include <gtest/gtest.h>

#include <limits>

TEST(IncludeTrailingChar, AppendsOnlyWhenMissing) {
    EXPECT_EQ(IncludeTrailingChar("", '/'), "/");
    EXPECT_EQ(IncludeTrailingChar("/usr", '/'), "/usr/");
    EXPECT_EQ(IncludeTrailingChar("/usr/", '/'), "/usr/");
    EXPECT_EQ(IncludeTrailingChar("cmd", ' '), "cmd ");
}

TEST(IntToThousands, Table) {
    // The lowest int64_t has no positive counterpart, so plain negation would overflow on the last
    // row. With -123 and -123456 the digits fill whole groups of three, where a comma could slip
    // in right after the sign.
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-123, "-123"},
        {-1234, "-1,234"},
        {-123456, "-123,456"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToThousands(c.value), c.text) << c.value;
}

TEST(PosText, Table) {
    // A start past the end finds nothing going forward (12 in an 11-character path), yet going
    // backward it still searches from the end: 100 in "xxab" gives 3.
    const struct {
        const char* sub;
        const char* s;
        int32_t start;
        bool backward, matchCase;
        int32_t result;
    } cases[] = {
        {"/", "/usr/share/", 1, false, false, 1},
        {"/", "/usr/share/", 2, false, false, 5},
        {"/", "/usr/share/", 12, false, false, 0},
        {"b", "abcb", 4, true, false, 4},
        {"b", "abcb", 3, true, false, 2},
        {"b", "abcb", 0, true, false, 0},
        {"ab", "xxab", 100, true, false, 3},
        {"quorvix", "/opt/QUORVIX", 1, false, false, 6},
        {"quorvix", "/opt/QUORVIX", 1, false, true, 0},
        {"", "abc", 1, false, false, 0},
        {"", "abc", 3, true, false, 0},
        {"a", "", 1, false, false, 0},
        {"a", "", 1, true, false, 0},
        {"a", "abc", 0, false, false, 0},
        {"abcd", "abc", 1, false, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosText(c.sub, c.s, c.start, c.backward, c.matchCase), c.result)
            << c.sub << " in " << c.s << " from " << c.start;
}

TEST(PosText, BuiltInTableFoldsCyrillicYoAndLetters) {
    // Ordinary letters here lie 32 apart (224 and 192) but this pair only 16 (184 and 168), so one
    // fixed offset could not fold both.
    const std::string yoSmall(1, static_cast<char>(184)), yoCapital(1, static_cast<char>(168));
    const std::string a224(1, static_cast<char>(224)), a192(1, static_cast<char>(192));
    EXPECT_EQ(PosText(yoSmall, yoCapital, 1, false, false), 1);
    EXPECT_EQ(PosText(yoCapital, yoSmall, 1, false, false), 1);
    EXPECT_EQ(PosText(a224, a192, 1, false, false), 1);
    EXPECT_EQ(PosText(yoSmall, yoCapital, 1, false, true), 0);
    EXPECT_EQ(PosText(a224, a192, 1, false, true), 0);
}

TEST(PosText, LastLimitsTheSearch) {
    EXPECT_EQ(PosText("c", "abcabc", 1, 2, false, false), 0);
    EXPECT_EQ(PosText("c", "abcabc", 1, 3, false, false), 3);
    // The limit caps the upper end going backward too: the "c" at 6 lies beyond 4, so the one at 3
    // is found.
    EXPECT_EQ(PosText("c", "abcabc", 6, 4, true, false), 3);
}

TEST(GetUpperTable, RebuildsOnlyForAnotherLocale) {
    const TByteTable& builtIn = GetUpperTable(-1);
    EXPECT_EQ(builtIn['a'], 'A');
    EXPECT_EQ(builtIn[184], 168);
    EXPECT_EQ(builtIn[0xB3], 0xB3);
    const TByteTable& c = GetUpperTable(0x7F);
    EXPECT_EQ(c['a'], 'A');
    EXPECT_EQ(c[224], 224) << "the C locale changes no byte above 127";
    // Asked for anew after the C locale left 224 alone: switching back must restore the folding.
    EXPECT_EQ(GetUpperTable(-1)[224], 192);
    EXPECT_EQ(IdentityTable[200], 200);
}
