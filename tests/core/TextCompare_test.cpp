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
        {".\xE2\x84\xAA", ".K", 0},  // the Kelvin sign folds to an ASCII letter
        {".\xC5\xBF", ".S", 0},      // so does the long s
        {".\xC3\xBF", ".\xff", -1},  // ÿ, not the byte 0xFF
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

TEST(TTextCollation, LocaleOrderIgnoringCase) {
    const struct {
        const char* locale;
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"", ".\xC3\xA9", ".f", -1},       // é goes with e, before f
        {"", ".e", ".\xC3\xA9", -1},       // the accent counts after the letter
        {"", ".E", ".e", 0},               // letter case does not
        {"", ".\xC3\x89", ".\xC3\xA9", 0}, // É / é
        {"", "", ".a", -1},                // no extension first
        {"", ".z", ".\xC3\xA4", 1},        // ä with a
        {"sv", ".z", ".\xC3\xA4", -1},     // but after z in Swedish
        {"", ".ss", ".\xC3\x9F", -1},      // ß and ss stay apart
        {"", ".\xff", ".\xfe", 1},         // not UTF-8: ordered by the bytes
        {"", ".\xff", ".\xff", 0},
        {"", ".a2", ".a10", 1},                    // digits one by one
        {"no-such-locale", ".\xC3\xA9", ".f", -1}, // the root order
    };
    for (const auto& c : cases) {
        const TTextCollation collation(c.locale);
        EXPECT_FALSE(collation.Locale().empty()) << c.locale;
        EXPECT_EQ(Sign(collation.Compare(c.a, c.b)), c.sign)
            << c.locale << ": " << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(collation.Compare(c.b, c.a)), -c.sign)
            << c.locale << ": " << c.b << " vs " << c.a;
        // A tie must mean one record: the lookups tie by folding.
        EXPECT_EQ(collation.Compare(c.a, c.b) == 0, CompareTextIgnoreCase(c.a, c.b) == 0)
            << c.a << " vs " << c.b;
    }
}

// The environment names POSIX locales; ICU must get the rules they mean.
TEST(CollationLocaleOf, PosixNamesGiveTheirRules) {
    const struct {
        const char* posix;
        const char* rules; // the locale whose rules ICU takes
    } cases[] = {
        {"", "root"},
        {"C", "root"},
        {"POSIX", "root"},
        {"C.UTF-8", "root"},
        {"sv_SE.UTF-8", "sv"},
        {"sv_SE.utf8", "sv"},
        {"de_DE@euro", "de"},
        {"sr_RS.UTF-8@latin", "sr_Latn_RS"},
        {"sr_RS.UTF-8", "sr_Cyrl_RS"},
        {"xx_YY.UTF-8", "root"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTextCollation(CollationLocaleOf(c.posix)).Locale(), c.rules) << c.posix;
}
