// Collation on Linux: ICU's, at the strength that ignores letter case.
#include "platform/LocaleName.h"
#include "platform/TextCompare.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstdlib>

struct TTextCollation::TSystem {
    UCollator* Collator;
};

TTextCollation::TTextCollation(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale.c_str(), &status);
    // Returning here leaves FCollator unassigned; Compare and the destructor test it for null, and
    // Compare then relies on CompareTextIgnoreCase alone.
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return;
    }
    // Accents still count at this strength: "a" and "A" tie, while "e" and "é" do not.
    ucol_setStrength(collator, UCOL_SECONDARY);
    FCollator = new TSystem{collator};
    const char* valid = ucol_getLocaleByType(collator, ULOC_VALID_LOCALE, &status);
    FLocale = U_SUCCESS(status) && valid != nullptr && *valid != 0 ? valid : "root";
}

TTextCollation::~TTextCollation() {
    if (FCollator != nullptr) ucol_close(FCollator->Collator);
    delete FCollator;
}

// A tie and an ICU error both fall through to CompareTextIgnoreCase, so texts that ICU finds equal
// may still get an order there.
int TTextCollation::Compare(std::string_view a, std::string_view b) const {
    if (FCollator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            ucol_strcollUTF8(FCollator->Collator, a.data(), static_cast<int32_t>(a.size()),
                             b.data(), static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return CompareTextIgnoreCase(a, b);
}

std::string CollationLocaleOf(std::string_view posixName) {
    TPosixLocaleName parts;
    if (!SplitPosixLocale(posixName, parts)) return "";
    std::string id(parts.Name);
    // The script modifiers choose other rules; the others (euro...) do not
    // touch the order, or ICU reads them as a variant.
    if (!parts.Script.empty()) {
        // The script goes between language and territory: Name "sr_RS" with Script "Latn" gives
        // "sr_Latn_RS", and without a territory it goes at the end.
        const size_t territory = id.find('_');
        id.insert(territory == std::string::npos ? id.size() : territory,
                  "_" + std::string(parts.Script));
    } else if (!parts.Modifier.empty() && parts.Modifier != "euro") {
        id.append("@").append(parts.Modifier);
    }
    char out[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_canonicalize(id.c_str(), out, sizeof out, &status);
    // An id that exactly fills the buffer has no zero byte, which ICU reports as a warning that
    // U_FAILURE lets pass, hence the separate test.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return "";
    return std::string(out, static_cast<size_t>(n));
}

// The first variable that is set and not empty decides, even if its value yields no locale. The
// collation is built once, on first use, so later changes to the environment have no effect.
const TTextCollation& UserCollation() {
    static const TTextCollation collation([] {
        for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"})
            if (const char* value = std::getenv(variable); value != nullptr && *value != 0)
                return CollationLocaleOf(value);
        return std::string();
    }());
    return collation;
}

int CollateTextIgnoreCase(std::string_view a, std::string_view b) {
    return UserCollation().Compare(a, b);
}
