// Comparison of texts without regard to letter case, for every Unicode letter
// (simple case folding), on UTF-8 byte strings. Bytes that are not valid UTF-8
// compare by their value, after every code point, so any bytes give one
// consistent order. Pure ASCII, the common case, never leaves a byte loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Negative, 0 or positive, as a goes before, ties with or goes after b.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// The folded code point that starts at byte i of s, with i moved past it;
// a byte that is not valid UTF-8 gives kNotUtf8 plus its value, above every
// code point. The one folding rule of the comparison above.
constexpr int32_t kNotUtf8 = 0x110000;
int32_t NextFolded(std::string_view s, int32_t& i);

// The text under which CompareTextIgnoreCase ties, for hashing: every code
// point folded and written again as UTF-8, each byte that is not valid UTF-8
// as 0xFF and itself (0xFF never occurs in UTF-8), into key.
void FoldText(std::string_view s, std::string& key);
