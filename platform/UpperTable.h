// The upper case of each of the 256 byte values in a locale's single-byte
// character set, from the system's own tables (the C library's locales on
// Linux, LCMapString on Windows). The caller owns the table it passes.
#pragma once

#include <cstdint>

// locale is a Windows language identifier (such as 0x0419); one the system
// does not have gives the "C" locale's table.
void FillUpperTable(int32_t locale, unsigned char* table256);
