/*
 * Writes a finished scan to a stdio stream as JSON or as aligned text, and turns raw bytes into a
 * form fit for each. WriteReport() sorts the extensions and hands over to one of two writers; the
 * folders are written in the order they already have. The escaping functions and the width count
 * decode UTF-8 with ICU's U8_NEXT and take a byte outside valid UTF-8 as a unit of its own.
 * Extension names are escaped first and measured afterwards, so the padding allows for the
 * escapes.
 */
#include "app/ScanReport.h"

#include "scan/FolderAndExtInfo.h"
#include "util/ResultTexts.h"
#include "util/usutl.h"

#include <algorithm>
#include <charconv>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

// to_chars writes no terminating null, so the returned end bounds the append. The longest value,
// -9223372036854775808, has 20 characters and fits.
void AppendNumber(std::string& r, long long n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    r.append(digits, end);
}

// One line a record, made in a buffer that is used again: a report of a
// million folders is written at the speed of the disk.
void WriteJson(std::FILE* out, TFolderAndExtInfo& info) {
    std::string line = "{\"root\": ";
    AppendJsonString(line, info.RootPath());
    line += ", \"total\": ";
    AppendNumber(line, info.TotalSize());
    line += ", \"folders\": [";
    std::fwrite(line.data(), 1, line.size(), out);
    std::string path;
    // The separator goes before each record but the first, so no comma trails and an empty list
    // still closes as valid JSON. Top is not passed to this function: every folder is written.
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        const TFolderRec& f = info.Folders.Items[i];
        path.clear();
        f.Path.AppendTo(path);
        line = i ? ",\n  {\"path\": " : "\n  {\"path\": ";
        AppendJsonString(line, path);
        line += ", \"size\": ";
        AppendNumber(line, f.Size);
        line += '}';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fputs("\n], \"extensions\": [", out);
    for (int32_t i = 0; i < info.Extensions.Count(); ++i) {
        const TExtensionRec& e = info.Extensions.Items[i];
        line = i ? ",\n  {\"ext\": " : "\n  {\"ext\": ";
        AppendJsonString(line, e.Ext.View());
        line += ", \"size\": ";
        AppendNumber(line, e.Size);
        line += ", \"files\": ";
        AppendNumber(line, e.FileCount);
        line += '}';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fputs("\n]}\n", out);
}

// The widest size: 9,223,372,036,854,775,807.
constexpr int kSizeWidth = 25;
constexpr size_t kExtWidth = 12;

// text followed by spaces up to width columns of a terminal.
std::string PadToWidth(std::string text, size_t width) {
    const size_t shown = DisplayWidth(text);
    // Padding is counted in columns because printf's field width counts bytes: "é" is two bytes
    // but one column and would come out a space short. Text wider than the column is kept whole.
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

void WriteText(std::FILE* out, TFolderAndExtInfo& info, const TReportOptions& options) {
    const int32_t count = info.Folders.Count();
    // A negative Top shows all; otherwise the smaller number wins, so a Top of 20 with 7 folders
    // shows 7. The comparison is made in long, before the cast, so a large Top is not cut down
    // first.
    const int32_t shown =
        options.Top < 0 ? count : static_cast<int32_t>(std::min<long>(options.Top, count));
    std::fprintf(out, "Total: %s  [%s]\n", IntToThousands(info.TotalSize()).c_str(),
                 TerminalText(info.RootPath()).c_str());
    std::fprintf(out, "\nFolders: %d of %d, largest first\n", shown, count);
    for (int32_t i = 0; i < shown; ++i) {
        const TFolderRec& f = info.Folders.Items[i];
        std::fprintf(out, "%*s  %s\n", kSizeWidth, IntToThousands(f.Size).c_str(),
                     TerminalText(f.Path.Str()).c_str());
    }
    std::fprintf(out, "\n%s %*s %5s %10s\n", PadToWidth("Ext.", kExtWidth).c_str(), kSizeWidth,
                 "Size", "Rate", "Files");
    for (int32_t i = 0; i < info.Extensions.Count(); ++i) {
        const TExtensionRec& e = info.Extensions.Items[i];
        std::fprintf(out, "%s %*s %5s %10d\n",
                     PadToWidth(TerminalText(ExtensionCaption(e.Ext.View())), kExtWidth).c_str(),
                     kSizeWidth, IntToThousands(e.Size).c_str(),
                     RateText(e.Size, info.TotalSize()).c_str(), e.FileCount);
    }
}

} // namespace

namespace {

// Calls f(piece, c) for each code point of valid UTF-8 and, with c < 0, for
// each byte that is not part of valid UTF-8.
template <typename F> void ForEachCodePoint(std::string_view bytes, F f) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto len = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < len;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, len, c);
        // U8_NEXT can step over several bytes of a broken sequence. Going back to start + 1
        // reports them one at a time: E2 82 41 gives E2, then 82, then "A".
        if (c < 0) i = start + 1;
        f(bytes.substr(start, i - start), c);
    }
}

void AppendEscape(std::string& r, const char* format, unsigned value) {
    char esc[16];
    std::snprintf(esc, sizeof esc, format, value);
    r += esc;
}

} // namespace

size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    ForEachCodePoint(text, [&width](std::string_view, UChar32 c) {
        if (c < 0) {
            ++width;
            return;
        }
        // As wcwidth: combining marks, format characters and the medial
        // Hangul vowels and final consonants take no column; East Asian wide
        // and fullwidth characters take two.
        const int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR ||
            (c >= 0x1160 && c <= 0x11ff) || c == 0x200b)
            return;
        const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        width += ea == U_EA_WIDE || ea == U_EA_FULLWIDTH ? 2 : 1;
    });
    return width;
}

// The bidirectional format characters: marks, embeddings, overrides and
// isolates, which can make a name read backwards on a terminal.
bool IsBidiFormat(UChar32 c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::string TerminalText(std::string_view bytes) {
    std::string r;
    r.reserve(bytes.size());
    ForEachCodePoint(bytes, [&r](std::string_view piece, UChar32 c) {
        // The piece is a single byte here. The cast to uint8_t keeps a negative char from being
        // widened to ffffffXX in the escape.
        if (c < 0)
            AppendEscape(r, "\\x%02x", static_cast<uint8_t>(piece[0]));
        else if (c < 0x20 || c == 0x7f)
            AppendEscape(r, "\\x%02x", static_cast<unsigned>(c));
        else if ((c >= 0x80 && c <= 0x9f) || IsBidiFormat(c))
            AppendEscape(r, "\\u%04x", static_cast<unsigned>(c));
        else if (c == '\\')
            r += "\\\\";
        else
            r += piece;
    });
    return r;
}

void AppendJsonString(std::string& r, std::string_view bytes) {
    r.push_back('"');
    for (size_t i = 0; i < bytes.size();) {
        // Plain characters go in runs; only the rest is decoded.
        size_t run = i;
        while (run < bytes.size()) {
            const auto b = static_cast<uint8_t>(bytes[run]);
            // Bytes from 0x7f up end the run as well: they are DEL or belong to something that has
            // to be decoded before it can be copied.
            if (b < 0x20 || b >= 0x7f || b == '"' || b == '\\') break;
            ++run;
        }
        r.append(bytes.data() + i, run - i);
        i = run;
        if (i == bytes.size()) break;
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        const auto len = static_cast<int32_t>(bytes.size());
        auto next = static_cast<int32_t>(i);
        UChar32 c;
        U8_NEXT(p, next, len, c);
        if (c < 0) {
            AppendEscape(r, "\\udc%02x", p[i]);
            next = static_cast<int32_t>(i) + 1;
        } else if (c == '"' || c == '\\') {
            r.push_back('\\');
            r.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            AppendEscape(r, "\\u%04x", static_cast<unsigned>(c));
        } else {
            r.append(bytes.data() + i, static_cast<size_t>(next) - i);
        }
        i = static_cast<size_t>(next);
    }
    r.push_back('"');
}

std::string JsonString(std::string_view bytes) {
    std::string r;
    // Room for the two quotes; escapes can still make the string grow.
    r.reserve(bytes.size() + 2);
    AppendJsonString(r, bytes);
    return r;
}

void WriteReport(std::FILE* out, TFolderAndExtInfo& info, const TReportOptions& options) {
    // Sorting comes before the choice of format, so both forms list the extensions in the same
    // order. It changes the caller's info.
    info.Extensions.SortBySize();
    if (options.Json)
        WriteJson(out, info);
    else
        WriteText(out, info, options);
}
