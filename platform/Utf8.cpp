#include "platform/Utf8.h"

std::string WideToUtf8(std::u16string_view wide) {
    std::string r;
    r.reserve(wide.size());
    uint8_t out[4];
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(wide[i + 1]) - 0xDC00);
            ++i;
        }
        r.append(reinterpret_cast<const char*>(out), static_cast<size_t>(Utf8Put(out, c)));
    }
    return r;
}

std::u16string Utf8ToWide(std::string_view text, bool* ok) {
    std::u16string r;
    r.reserve(text.size());
    if (ok) *ok = true;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto len = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < len;) {
        const int32_t start = i;
        int32_t c;
        Utf8Next(p, i, len, c);
        // A surrogate's three bytes, which well-formed UTF-8 refuses.
        if (c < 0 && p[start] == 0xED && start + 2 < len && p[start + 1] >= 0xA0 &&
            p[start + 1] <= 0xBF && p[start + 2] >= 0x80 && p[start + 2] <= 0xBF) {
            c = 0xD000 | ((p[start + 1] & 0x3F) << 6) | (p[start + 2] & 0x3F);
            i = start + 3;
            // A pair written as two halves would come back as one code point.
        }
        if (c < 0) {
            i = start + 1;
            if (ok) *ok = false;
            r.push_back(u'\uFFFD');
        } else if (c >= 0x10000) {
            r.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            r.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            r.push_back(static_cast<char16_t>(c));
        }
    }
    return r;
}
