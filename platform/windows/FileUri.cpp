// File URIs on Windows: "file:///C:/folder/name" for a drive's path and
// "file://server/share/name" for a UNC path, each backslash a slash and every
// other byte but the unreserved ones percent-encoded.
#include "platform/FileUri.h"

std::string FileUri(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    if (path.starts_with("\\\\?\\UNC\\")) path.remove_prefix(8);
    else if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
    else if (path.starts_with("\\\\")) path.remove_prefix(2);
    std::string uri = "file://";
    const bool drive = path.size() >= 2 && path[1] == ':';
    if (drive) {
        uri += '/';
        uri += path.substr(0, 2);
        path.remove_prefix(2);
    }
    uri.reserve(uri.size() + path.size() * 3);
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '/') {
            uri += '/';
        } else if (IsUriUnreserved(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0x0F];
        }
    }
    return uri;
}
