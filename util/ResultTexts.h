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
