// The text and JSON forms of a finished scan, for quorvix-scan.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class TFolderAndExtInfo;

struct TReportOptions {
    long Top = 20; // folders to list; -1 for all
    bool Json = false;
};

// Sorts info.Extensions by size.
void WriteReport(std::FILE* out, TFolderAndExtInfo& info, const TReportOptions& options);

// A JSON string literal of bytes: valid UTF-8 as it stands, each byte that is
// not part of valid UTF-8 as the escape \udcXX (the surrogate-escape form, so
// that the exact bytes can be recovered).
std::string JsonString(std::string_view bytes);
// The same, appended to r.
void AppendJsonString(std::string& r, std::string_view bytes);

// Bytes as a terminal may show them: every control character (C0, DEL, and
// C1 whether written as UTF-8 or as a raw byte), every bidirectional format
// character (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and
// every byte that is not part of valid UTF-8 as a visible escape (\x1b,
// \u009b, \u202e, \xff), a backslash doubled so that the escapes cannot be
// forged; the rest as it stands.
std::string TerminalText(std::string_view bytes);

// The columns that text takes on a terminal, as wcwidth counts them: two for
// an East Asian wide or fullwidth character, none for a combining mark or a
// format character, one for anything else (a byte that is not part of valid
// UTF-8 included). For text that TerminalText has made safe.
size_t DisplayWidth(std::string_view text);
