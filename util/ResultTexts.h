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

// path without the first rootLength bytes; path itself when it is shorter.
std::string_view RelativePath(std::string_view path, size_t rootLength);

// The file list's "Name": everything after the last separator.
std::string_view FileNamePart(std::string_view path);
// The file list's "Path": everything up to and including the last separator.
std::string_view FolderPart(std::string_view path);
