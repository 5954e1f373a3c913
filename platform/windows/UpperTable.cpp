#include "platform/UpperTable.h"

#include <windows.h>

void FillUpperTable(int32_t locale, unsigned char* t) {
    const LCID lcid = MAKELCID(static_cast<LANGID>(locale & 0xFFFF), SORT_DEFAULT);
    // The invariant language is the C locale here, as it is on Linux: only
    // ASCII letters have an upper case.
    if (PRIMARYLANGID(locale) == LANG_INVARIANT || !IsValidLocale(lcid, LCID_INSTALLED)) {
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
        return;
    }
    // One byte at a time: a multi-byte code page must not join two of them.
    for (int i = 0; i < 256; ++i) {
        char in = static_cast<char>(i), out = in;
        if (i == 0 || LCMapStringA(lcid, LCMAP_UPPERCASE, &in, 1, &out, 1) != 1) out = in;
        t[i] = static_cast<unsigned char>(out);
    }
}
