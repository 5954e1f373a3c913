// What the Windows side of platform/ shares: names between WTF-8 and the
// system's UTF-16, paths in their \\?\ form, and the system's error codes as
// the errno values the rest of the program reports.
#pragma once

#include "platform/Utf8.h"

#include <string>
#include <string_view>
#include <windows.h>

inline std::wstring WideOf(std::string_view text) {
    const std::u16string w = Utf8ToWide(text);
    return std::wstring(w.begin(), w.end());
}

inline std::string Utf8Of(const wchar_t* text, size_t length) {
    return WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

inline std::string Utf8Of(const std::wstring& text) {
    return Utf8Of(text.data(), text.size());
}

// The full path of a path in the \\?\ form, which is bounded by 32,767
// characters instead of MAX_PATH and taken as it stands by the system.
// Empty when the system cannot make it full; GetLastError says why.
std::wstring ExtendedPath(std::string_view path);

// A Win32 error code as the errno value that strerror explains.
int ErrnoOf(DWORD error);
