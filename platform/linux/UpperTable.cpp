#include "platform/UpperTable.h"

#include <cctype>
#include <clocale>
#include <locale.h>

namespace {

// Locale numbers other than -1 are read as Windows language identifiers and
// mapped to the C library's locale names that Debian ships; an unknown number
// or a locale that is not installed falls back to the "C" locale.
const char* LocaleName(int32_t locale) {
    switch (locale & 0x3FF) {
    case 0x19:
        return "ru_RU.CP1251";
    case 0x09:
        return "en_US.ISO-8859-1";
    case 0x07:
        return "de_DE.ISO-8859-1";
    case 0x0C:
        return "fr_FR.ISO-8859-1";
    default:
        return "C";
    }
}

} // namespace

void FillUpperTable(int32_t locale, unsigned char* t) {
    locale_t loc = newlocale(LC_CTYPE_MASK, LocaleName(locale), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        loc = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(toupper_l(i, loc));
    freelocale(loc);
}
