#include "platform/UpperTable.h"

#include <windows.h>

void FillUpperTable(int32_t locale, unsigned char* t) {
    LCID lcid = MAKELCID(static_cast<LANGID>(locale & 0xFFFF), SORT_DEFAULT);
    if (!IsValidLocale(lcid, LCID_INSTALLED)) lcid = LOCALE_INVARIANT;
    // One byte at a time: a multi-byte code page must not join two of them.
    for (int i = 0; i < 256; ++i) {
        char in = static_cast<char>(i), out = in;
        if (i == 0 || LCMapStringA(lcid, LCMAP_UPPERCASE, &in, 1, &out, 1) != 1) out = in;
        t[i] = static_cast<unsigned char>(out);
    }
}
