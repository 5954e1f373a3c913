#include "platform/TextCompare.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/utf8.h>

#include <cstdlib>

namespace {

inline unsigned char AsciiLower(unsigned char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

int CompareSlow(std::string_view a, std::string_view b, int32_t i, int32_t j) {
    const auto la = static_cast<int32_t>(a.size());
    const auto lb = static_cast<int32_t>(b.size());
    while (i < la && j < lb) {
        const int32_t ca = NextFolded(a, i);
        const int32_t cb = NextFolded(b, j);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < la) return 1;
    if (j < lb) return -1;
    return 0;
}

} // namespace

int32_t NextFolded(std::string_view s, int32_t& i) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    if (p[i] < 0x80) return AsciiLower(p[i++]);
    const auto len = static_cast<int32_t>(s.size());
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c < 0) {
        i = start + 1;
        return kNotUtf8 + p[start];
    }
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

void FoldText(std::string_view s, std::string& key) {
    key.clear();
    const auto len = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < len;) {
        const int32_t c = NextFolded(s, i);
        if (c < 0x80) {
            key.push_back(static_cast<char>(c));
        } else if (c >= kNotUtf8) {
            key.push_back('\xFF');
            key.push_back(static_cast<char>(c - kNotUtf8));
        } else {
            uint8_t out[U8_MAX_LENGTH];
            int32_t k = 0;
            UBool error = false;
            U8_APPEND(out, k, U8_MAX_LENGTH, c, error);
            (void)error; // a folded code point always fits
            key.append(reinterpret_cast<const char*>(out), static_cast<size_t>(k));
        }
    }
}

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t k = 0;
    for (; k < n; ++k) {
        const auto ca = static_cast<unsigned char>(a[k]);
        const auto cb = static_cast<unsigned char>(b[k]);
        if ((ca | cb) & 0x80) break;
        if (ca != cb) {
            const unsigned char la = AsciiLower(ca), lb = AsciiLower(cb);
            if (la != lb) return la < lb ? -1 : 1;
        }
    }
    if (k == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Everything before k was ASCII on both sides, so k starts a code point in
    // each of them.
    return CompareSlow(a, b, static_cast<int32_t>(k), static_cast<int32_t>(k));
}

TTextCollation::TTextCollation(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    FCollator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        ucol_close(FCollator);
        FCollator = nullptr;
        return;
    }
    ucol_setStrength(FCollator, UCOL_SECONDARY);
    const char* valid = ucol_getLocaleByType(FCollator, ULOC_VALID_LOCALE, &status);
    FLocale = U_SUCCESS(status) && valid != nullptr && *valid != 0 ? valid : "root";
}

TTextCollation::~TTextCollation() {
    ucol_close(FCollator);
}

int TTextCollation::Compare(std::string_view a, std::string_view b) const {
    if (FCollator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            ucol_strcollUTF8(FCollator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return CompareTextIgnoreCase(a, b);
}

std::string CollationLocaleOf(std::string_view posixName) {
    std::string_view name = posixName, modifier;
    if (const size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (const size_t dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    if (name.empty() || name == "C" || name == "POSIX") return "";
    std::string id(name);
    // The script modifiers choose other rules; the others (euro...) do not
    // touch the order, or ICU reads them as a variant.
    if (modifier == "latin" || modifier == "cyrillic") {
        const size_t territory = id.find('_');
        id.insert(territory == std::string::npos ? id.size() : territory,
                  modifier == "latin" ? "_Latn" : "_Cyrl");
    } else if (!modifier.empty() && modifier != "euro") {
        id.append("@").append(modifier);
    }
    char out[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_canonicalize(id.c_str(), out, sizeof out, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return "";
    return std::string(out, static_cast<size_t>(n));
}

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
