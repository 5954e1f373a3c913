// Comparison of texts without regard to letter case, on UTF-8 byte strings:
// by code point after simple case folding (CompareTextIgnoreCase, for
// lookups), and in a locale's collation order (TTextCollation, for the order
// people read). Bytes that are not valid UTF-8 compare by their value, after
// every code point, so any bytes give one consistent order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct UCollator;

// Negative, 0 or positive, as a goes before, ties with or goes after b. Pure
// ASCII, the common case, never leaves a byte loop.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// The folded code point that starts at byte i of s, with i moved past it;
// a byte that is not valid UTF-8 gives kNotUtf8 plus its value, above every
// code point. The one folding rule of the comparison above.
constexpr int32_t kNotUtf8 = 0x110000;
int32_t NextFolded(std::string_view s, int32_t& i);

// The text under which CompareTextIgnoreCase ties, for hashing: every code
// point folded and written again as UTF-8, each byte that is not valid UTF-8
// as 0xFF and itself (0xFF never occurs in UTF-8), into key.
void FoldText(std::string_view s, std::string& key);

// A locale's collation (ICU) at the strength that ignores letter case while
// accents still count. Texts that tie there but not in CompareTextIgnoreCase
// (ß and ss, bytes that are not UTF-8) are ordered by it, so Compare ties
// exactly where CompareTextIgnoreCase does. Immutable once made: any thread
// may compare.
class TTextCollation {
public:
    // locale: an ICU locale id; "" for the root order. A locale ICU has no
    // rules for gets the root order.
    explicit TTextCollation(const std::string& locale);
    ~TTextCollation();
    TTextCollation(const TTextCollation&) = delete;
    TTextCollation& operator=(const TTextCollation&) = delete;

    // Negative, 0 or positive, as a goes before, ties with or goes after b.
    int Compare(std::string_view a, std::string_view b) const;
    // The locale whose rules are used ("root" for the root order); empty
    // where ICU has no collation data, and Compare is CompareTextIgnoreCase.
    const std::string& Locale() const { return FLocale; }

private:
    UCollator* FCollator = nullptr;
    std::string FLocale;
};

// The ICU locale id for a POSIX locale name (language_TERRITORY.codeset
// @modifier, as LANG holds it): "" (the root order) for C and POSIX.
std::string CollationLocaleOf(std::string_view posixName);

// The user's collation, made on first use from the locale that the first set
// of LC_ALL, LC_COLLATE and LANG names.
const TTextCollation& UserCollation();

// UserCollation().Compare(a, b).
int CollateTextIgnoreCase(std::string_view a, std::string_view b);
