// File URIs made from path bytes, for the file manager and the folder
// handler: every byte but the unreserved ones and "/" is percent-encoded, so
// blanks, '#', '%' and bytes that are not UTF-8 survive any URI parser.
#pragma once

#include <string>
#include <string_view>

// "file://" followed by path, encoded. path should be absolute; it is taken
// as it stands.
std::string FileUri(std::string_view path);

// The bytes a URI path takes as they stand (RFC 3986's unreserved ones).
inline bool IsUriUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
