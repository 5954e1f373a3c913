/*
 * Turns a path into a file URI, keeping unreserved characters and path delimiters and
 * percent-encoding the other bytes.
 */
#include "platform/FileUri.h"

#include "platform/Paths.h"

std::string FileUri(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3);
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUriUnreserved(c) || ch == PathDelim) {
            uri += ch;
        } else {
            // High half first: byte 0xC3 becomes "%C3".
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0x0F];
        }
    }
    return uri;
}
