// Small text and number operations shared by the window, the disk tree view
// and the browser launch. Strings are byte strings; positions count from 1 and
// 0 means not found.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TByteTable = std::array<unsigned char, 256>;

extern const TByteTable IdentityTable;

std::string IncludeTrailingChar(std::string_view s, char ch);

// The upper-case table for a locale: -1 is the built-in single-byte mapping;
// any other value names a C library locale by its LCID-like number, mapped
// through toupper of that locale (see usutl.cpp). One table serves the whole
// process; asking for another locale rebuilds it.
// The case-blind search of PosText is built on it; the window does not call it.
const TByteTable& GetUpperTable(int32_t locale);

// Finds subStr in s, either way, with or without case; the window does not call it.
int32_t PosText(std::string_view subStr, std::string_view s, int32_t start, bool backward,
                bool matchCase);
int32_t PosText(std::string_view subStr, std::string_view s, int32_t start, int32_t last,
                bool backward, bool matchCase);

std::string IntToThousands(int64_t value);
