#include "app/ScanReport.h"

#include "scan/FolderAndExtInfo.h"
#include "util/ResultTexts.h"
#include "util/usutl.h"

#include <algorithm>
#include <unicode/utf8.h>

namespace {

void WriteJson(std::FILE* out, TFolderAndExtInfo& info) {
    std::fprintf(out, "{\"root\": %s, \"total\": %lld, \"folders\": [",
                 JsonString(info.RootPath()).c_str(), static_cast<long long>(info.TotalSize()));
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        const TFolderRec& f = info.Folders.Items[i];
        std::fprintf(out, "%s\n  {\"path\": %s, \"size\": %lld}", i ? "," : "",
                     JsonString(f.Path.Str()).c_str(), static_cast<long long>(f.Size));
    }
    std::fputs("\n], \"extensions\": [", out);
    for (int32_t i = 0; i < info.Extensions.Count(); ++i) {
        const TExtensionRec& e = info.Extensions.Items[i];
        std::fprintf(out, "%s\n  {\"ext\": %s, \"size\": %lld, \"files\": %d}", i ? "," : "",
                     JsonString(e.Ext.View()).c_str(), static_cast<long long>(e.Size), e.FileCount);
    }
    std::fputs("\n]}\n", out);
}

void WriteText(std::FILE* out, TFolderAndExtInfo& info, const TReportOptions& options) {
    const int32_t count = info.Folders.Count();
    const int32_t shown =
        options.Top < 0 ? count : static_cast<int32_t>(std::min<long>(options.Top, count));
    std::fprintf(out, "Total: %s  [%s]\n", IntToThousands(info.TotalSize()).c_str(),
                 TerminalText(info.RootPath()).c_str());
    std::fprintf(out, "\nFolders: %d of %d, largest first\n", shown, count);
    for (int32_t i = 0; i < shown; ++i) {
        const TFolderRec& f = info.Folders.Items[i];
        std::fprintf(out, "%20s  %s\n", IntToThousands(f.Size).c_str(),
                     TerminalText(f.Path.Str()).c_str());
    }
    std::fprintf(out, "\n%-12s %20s %5s %10s\n", "Ext.", "Size", "Rate", "Files");
    for (int32_t i = 0; i < info.Extensions.Count(); ++i) {
        const TExtensionRec& e = info.Extensions.Items[i];
        std::fprintf(out, "%-12s %20s %5s %10d\n",
                     TerminalText(ExtensionCaption(e.Ext.View())).c_str(),
                     IntToThousands(e.Size).c_str(), RateText(e.Size, info.TotalSize()).c_str(),
                     e.FileCount);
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
        if (c < 0) i = start + 1;
        f(bytes.substr(start, i - start), c);
    }
}

void AppendEscape(std::string& r, const char* format, unsigned value) {
    char esc[8];
    std::snprintf(esc, sizeof esc, format, value);
    r += esc;
}

} // namespace

std::string TerminalText(std::string_view bytes) {
    std::string r;
    r.reserve(bytes.size());
    ForEachCodePoint(bytes, [&r](std::string_view piece, UChar32 c) {
        if (c < 0)
            AppendEscape(r, "\\x%02x", static_cast<uint8_t>(piece[0]));
        else if (c < 0x20 || c == 0x7f)
            AppendEscape(r, "\\x%02x", static_cast<unsigned>(c));
        else if (c >= 0x80 && c <= 0x9f)
            AppendEscape(r, "\\u%04x", static_cast<unsigned>(c));
        else if (c == '\\')
            r += "\\\\";
        else
            r += piece;
    });
    return r;
}

std::string JsonString(std::string_view bytes) {
    std::string r;
    r.reserve(bytes.size() + 2);
    r.push_back('"');
    ForEachCodePoint(bytes, [&r](std::string_view piece, UChar32 c) {
        if (c < 0) {
            AppendEscape(r, "\\udc%02x", static_cast<uint8_t>(piece[0]));
        } else if (c == '"' || c == '\\') {
            r.push_back('\\');
            r.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            AppendEscape(r, "\\u%04x", static_cast<unsigned>(c));
        } else {
            r += piece;
        }
    });
    r.push_back('"');
    return r;
}

void WriteReport(std::FILE* out, TFolderAndExtInfo& info, const TReportOptions& options) {
    info.Extensions.SortBySize();
    if (options.Json)
        WriteJson(out, info);
    else
        WriteText(out, info, options);
}
