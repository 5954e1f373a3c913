// File URIs made from path bytes, for the file manager and the folder
// handler: every byte but the unreserved ones and "/" is percent-encoded, so
// blanks, '#', '%' and bytes that are not UTF-8 survive any URI parser.
#pragma once

#include <string>
#include <string_view>

// "file://" followed by path, encoded. path should be absolute; it is taken
// as it stands.
std::string FileUri(std::string_view path);
