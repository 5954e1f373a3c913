// The path separator of this platform and the two path rules that depend on
// it, so that no other unit spells "/" in a path.
#pragma once

#include <string>
#include <string_view>

inline constexpr char PathDelim = '/';
// The root filesystem's mount point.
inline constexpr std::string_view RootFolder = "/";

// The root filesystem's "/" keeps its separator: stripping it would leave an
// empty path. Any other path loses one trailing separator.
inline std::string_view StripTrailingDelim(std::string_view path) {
    if (path.size() > 1 && path.back() == PathDelim) path.remove_suffix(1);
    return path;
}

// The separator to put between a folder path and a name: none after "/".
inline char JoinDelim(std::string_view folder) {
    return !folder.empty() && folder.back() == PathDelim ? '\0' : PathDelim;
}
