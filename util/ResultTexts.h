// The texts a finished scan is shown with, made from a record's bytes: the
// window's lists and the command-line report use the same ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The "Ext." column: the letters A to Z made lower case, every other byte
// (the dot, bytes of other letters) as it stands.
std::string ExtensionCaption(std::string_view ext);

// The "Rate" column: size as a share of total in whole percent, the remainder
// dropped ("42%"); empty when total is 0.
std::string RateText(int64_t size, int64_t total);

// A size in the largest binary unit that keeps it at 1 or more, one decimal:
// "512 B", "1.5 KiB", "23.6 GiB"; a value that would round to 1024.0 reads
// as the next unit. The largest count (a sum that saturated) means "at least".
std::string BinarySizeText(int64_t size);

// The exact count with its unit: "1 byte", "1,234,567 bytes".
std::string ByteCountText(int64_t size);
