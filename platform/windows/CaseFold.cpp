// Case folding on Windows, from the system's own case tables (LCMapStringEx)
// in place of ICU. The comparison above it is the Linux build's: each code
// point folded, then compared by value. Not CompareStringEx, whose linguistic
// order differs from that, as the engine's order must not depend on the
// system it runs on.
#include "platform/TextCompare.h"

#include <windows.h>

namespace {

// One code point through one of the system's mappings; itself where the
// mapping gives more or other than one code point.
int32_t Mapped(int32_t c, DWORD how) {
    wchar_t in[2], out[4];
    int n = 1;
    if (c >= 0x10000) {
        in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        n = 2;
    } else {
        in[0] = static_cast<wchar_t>(c);
    }
    const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, how, in, n, out, 4, nullptr, nullptr, 0);
    if (got == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
    if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((out[0] - 0xD800) << 10) + (out[1] - 0xDC00);
    return c;
}

// Where Unicode's simple folding is not the lower case of the upper case, or
// the system's tables lack the mapping (Wine's lack all of these): letters
// with no case of their own folding to their kin (micro, long s, final sigma,
// the Greek symbol forms, the old Cyrillic forms), the title-case digraphs,
// the Kelvin, Ångström and ohm signs, and the capital sharp s.
constexpr struct {
    int32_t From, To;
} kSpecialFolds[] = {
    {0x00B5, 0x03BC}, {0x017F, 0x0073}, {0x01C5, 0x01C6}, {0x01C8, 0x01C9}, {0x01CB, 0x01CC},
    {0x01F2, 0x01F3}, {0x0345, 0x03B9}, {0x03C2, 0x03C3}, {0x03D0, 0x03B2}, {0x03D1, 0x03B8},
    {0x03D5, 0x03C6}, {0x03D6, 0x03C0}, {0x03F0, 0x03BA}, {0x03F1, 0x03C1}, {0x03F4, 0x03B8},
    {0x03F5, 0x03B5}, {0x1C80, 0x0432}, {0x1C81, 0x0434}, {0x1C82, 0x043E}, {0x1C83, 0x0441},
    {0x1C84, 0x0442}, {0x1C85, 0x0442}, {0x1C86, 0x044A}, {0x1C87, 0x0463}, {0x1C88, 0xA64B},
    {0x1E9B, 0x1E61}, {0x1E9E, 0x00DF}, {0x1FBE, 0x03B9}, {0x2126, 0x03C9}, {0x212A, 0x006B},
    {0x212B, 0x00E5},
};

} // namespace

// Otherwise the fold is the lower case of the upper case, which also joins
// the letters that the system maps one way only. The Turkish dotted and
// dotless i have no simple folding; Cherokee folds to its capitals.
int32_t FoldCodePoint(int32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c == 0x130 || c == 0x131) return c;
    if (c >= 0x13A0 && c <= 0x13F5) return c;
    if (c >= 0x13F8 && c <= 0x13FD) return c - 8;
    if (c >= 0xAB70 && c <= 0xABBF) return c - 0xAB70 + 0x13A0;
    for (const auto& f : kSpecialFolds)
        if (f.From == c) return f.To;
    return Mapped(Mapped(c, LCMAP_UPPERCASE), LCMAP_LOWERCASE);
}
