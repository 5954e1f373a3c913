// UTF-8 decoding and encoding for the core, without ICU, and the conversion
// between names as UTF-8 bytes (inside the program) and UTF-16 (at the edge of
// the Windows system calls). Unpaired surrogates, which Windows names may
// hold, become their generalized UTF-8 (WTF-8) form and back, so a name given
// by the system is handed back to it unchanged. Everything here is a pure
// function of its input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code point at p[i] of well-formed UTF-8 (no surrogates, no overlong
// forms, nothing above U+10FFFF), i advanced past it; on an ill-formed
// sequence c is negative and i is advanced by at least one byte.
inline void Utf8Next(const uint8_t* p, int32_t& i, int32_t len, int32_t& c) {
    const uint8_t b = p[i++];
    if (b < 0x80) {
        c = b;
        return;
    }
    int need;
    int32_t v;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        v = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        v = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        c = -1;
        return;
    }
    for (int k = 0; k < need; ++k, lo = 0x80, hi = 0xBF) {
        if (i >= len || p[i] < lo || p[i] > hi) {
            c = -1;
            return;
        }
        v = (v << 6) | (p[i++] & 0x3F);
    }
    c = v;
}

// Writes code point c (at most U+10FFFF; surrogates too, as WTF-8 does) to
// out, which has room for 4 bytes; gives the number of bytes written.
inline int32_t Utf8Put(uint8_t* out, uint32_t c) {
    if (c < 0x80) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

// UTF-16 to WTF-8: a surrogate pair is one code point, an unpaired surrogate
// its own three bytes.
std::string WideToUtf8(std::u16string_view wide);

// WTF-8 to UTF-16, the inverse of WideToUtf8. Bytes that are not WTF-8 at
// all (which no system name gives) become U+FFFD each; the result then no
// longer names the same file, and ok is set false.
std::u16string Utf8ToWide(std::string_view text, bool* ok = nullptr);
