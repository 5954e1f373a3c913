#include "util/usutl.h"

#include "platform/UpperTable.h"

#include <charconv>

namespace {

TByteTable MakeIdentity() {
    TByteTable t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    return t;
}

TByteTable upperTable{};
bool upperBuilt = false;
int32_t upperLocale = -1;

void BuildBuiltIn(TByteTable& t) {
    for (int i = 0; i < 256; ++i) {
        int v = i;
        if ((i >= 97 && i <= 122) || i >= 224) v = i - 32;
        if (i == 168 || i == 184) v = 168;
        t[i] = static_cast<unsigned char>(v);
    }
}

} // namespace

const TByteTable IdentityTable = MakeIdentity();

std::string IncludeTrailingChar(std::string_view s, char ch) {
    std::string r(s);
    if (r.empty() || r.back() != ch) r.push_back(ch);
    return r;
}

const TByteTable& GetUpperTable(int32_t locale) {
    if (upperBuilt && locale == upperLocale) return upperTable;
    if (locale == -1)
        BuildBuiltIn(upperTable);
    else
        FillUpperTable(locale, upperTable.data());
    upperLocale = locale;
    upperBuilt = true;
    return upperTable;
}

int32_t PosText(std::string_view subStr, std::string_view s, int32_t start, bool backward,
                bool matchCase) {
    return PosText(subStr, s, start, static_cast<int32_t>(s.size()), backward, matchCase);
}

int32_t PosText(std::string_view subStr, std::string_view s, int32_t start, int32_t last,
                bool backward, bool matchCase) {
    const TByteTable& upper = GetUpperTable(-1);
    const TByteTable& table = matchCase ? IdentityTable : upper;
    const auto len = static_cast<int32_t>(subStr.size());
    if (len == 0) return 0;
    int32_t step = 1;
    if (backward) {
        step = -1;
        if (static_cast<int64_t>(start) + len - 1 > last) start = last - len + 1;
    }
    const auto* sub = reinterpret_cast<const unsigned char*>(subStr.data());
    const auto* str = reinterpret_cast<const unsigned char*>(s.data());
    while (start >= 1 && start <= last - len + 1) {
        int32_t k = 0;
        while (k < len && table[str[start - 1 + k]] == table[sub[k]])
            ++k;
        if (k == len) return start;
        start += step;
    }
    return 0;
}

std::string IntToThousands(int64_t value) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    std::string text(digits, end);
    const int k = value < 0 ? 2 : 1;
    const auto n = (static_cast<int>(text.size()) - k) / 3;
    for (int c = 1; c <= n; ++c)
        text.insert(text.size() - static_cast<size_t>(4 * c) + 1, 1, ',');
    return text;
}
