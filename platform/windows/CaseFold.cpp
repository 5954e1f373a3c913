// Case folding on Windows, from the system's own case tables (LCMapStringEx)
// in place of ICU. The comparison above it is the Linux build's: each code
// point folded, then compared by value. Not CompareStringEx, whose linguistic
// order differs from that, as the engine's order must not depend on the
// system it runs on.
#include "platform/TextCompare.h"

#include <windows.h>

int32_t FoldCodePoint(int32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    wchar_t in[2], out[4];
    int n = 1;
    if (c >= 0x10000) {
        in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        n = 2;
    } else {
        in[0] = static_cast<wchar_t>(c);
    }
    const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, out, 4, nullptr,
                                  nullptr, 0);
    // Only a mapping to one code point is a simple folding.
    if (got == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
    if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((out[0] - 0xD800) << 10) + (out[1] - 0xDC00);
    return c;
}
