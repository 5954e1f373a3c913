// Comparison of texts without regard to letter case, for every Unicode letter
// (simple case folding), on UTF-8 byte strings. Bytes that are not valid UTF-8
// compare by their value, after every code point, so any bytes give one
// consistent order. Pure ASCII, the common case, never leaves a byte loop.
#pragma once

#include <cstdint>
#include <string_view>

// Negative, 0 or positive, as a goes before, ties with or goes after b.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// The simple case folding of one code point (itself when it has none).
int32_t FoldCodePoint(int32_t c);
