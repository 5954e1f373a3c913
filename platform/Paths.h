// Every rule about the shape of a path: the separator, the trailing
// separator, joining a folder and a name, the last name, the folder part, the
// path below a root and the extension. Paths are byte strings. On Linux only
// "/" has a meaning here (a colon is an ordinary character of a name); on
// Windows the backslash separates, a drive root is "C:\" with its separator,
// and a colon ends an extension as it ends a drive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
// The root of the current drive.
inline constexpr std::string_view RootFolder = "\\";
inline constexpr bool IsExtensionStop(char c) {
    return c == PathDelim || c == ':';
}

// A path that stripping its separator would change in meaning: the current
// drive's root, a drive's root, and a drive's root in the \\?\ form.
inline bool IsRootWithDelim(std::string_view path) {
    if (path.size() == 1) return true;
    if (path.rfind("\\\\?\\", 0) == 0) path.remove_prefix(4);
    return path.size() == 3 && path[1] == ':';
}
#else
inline constexpr char PathDelim = '/';
// The root filesystem's mount point.
inline constexpr std::string_view RootFolder = "/";
inline constexpr bool IsExtensionStop(char c) {
    return c == PathDelim;
}

inline bool IsRootWithDelim(std::string_view path) {
    return path.size() == 1;
}
#endif

// A root ("/", a drive's root on Windows) keeps its separator: stripping it
// would leave an empty path or another folder. Any other path loses one
// trailing separator.
inline std::string_view StripTrailingDelim(std::string_view path) {
    if (!path.empty() && path.back() == PathDelim && !IsRootWithDelim(path)) path.remove_suffix(1);
    return path;
}

// The separator to put between a folder path and a name: none after "/".
inline char JoinDelim(std::string_view folder) {
    return !folder.empty() && folder.back() == PathDelim ? '\0' : PathDelim;
}

// folder, the separator unless folder already ends in one, and name.
inline std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string r;
    r.reserve(folder.size() + 1 + name.size());
    r.append(folder);
    if (const char sep = JoinDelim(folder)) r.push_back(sep);
    r.append(name);
    return r;
}

// path without the first rootLength bytes; path itself when it is shorter.
inline std::string_view RelativePath(std::string_view path, size_t rootLength) {
    return path.size() < rootLength ? path : path.substr(rootLength);
}

// Everything after the last separator.
inline std::string_view FileNamePart(std::string_view path) {
    const size_t p = path.rfind(PathDelim);
    return p == std::string_view::npos ? path : path.substr(p + 1);
}

// Everything up to and including the last separator.
inline std::string_view FolderPart(std::string_view path) {
    const size_t p = path.rfind(PathDelim);
    return p == std::string_view::npos ? std::string_view{} : path.substr(0, p + 1);
}

// The extension of a path or a name: from its last "." to the end, when no
// separator follows that dot; else empty.
inline std::string_view ExtractFileExt(std::string_view path) {
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] == '.') return path.substr(i);
        if (IsExtensionStop(path[i])) break;
    }
    return {};
}
