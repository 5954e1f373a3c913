// Collation on Windows: the system's own (CompareStringEx), with letter case
// ignored the linguistic way and accents still counted, as ICU's secondary
// strength does on Linux.
#include "platform/LocaleName.h"
#include "platform/TextCompare.h"
#include "platform/windows/WinSystem.h"

struct TTextCollation::TSystem {
    std::wstring Name; // empty for the invariant (root) order
};

TTextCollation::TTextCollation(const std::string& locale) {
    std::wstring name = WideOf(locale);
    wchar_t resolved[LOCALE_NAME_MAX_LENGTH];
    if (name.empty() || !IsValidLocaleName(name.c_str()) ||
        ResolveLocaleName(name.c_str(), resolved, LOCALE_NAME_MAX_LENGTH) <= 1) {
        FCollator = new TSystem{};
        FLocale = "root";
        return;
    }
    FCollator = new TSystem{resolved};
    FLocale = Utf8Of(FCollator->Name);
}

TTextCollation::~TTextCollation() {
    delete FCollator;
}

int TTextCollation::Compare(std::string_view a, std::string_view b) const {
    // Bytes that are not UTF-8 become U+FFFD here, as ICU reads them; the
    // tie is then broken by the bytes below.
    const std::wstring wa = WideOf(a), wb = WideOf(b);
    const wchar_t* name = FCollator->Name.empty() ? LOCALE_NAME_INVARIANT : FCollator->Name.c_str();
    const int r =
        CompareStringEx(name, LINGUISTIC_IGNORECASE, wa.data(), static_cast<int>(wa.size()),
                        wb.data(), static_cast<int>(wb.size()), nullptr, nullptr, 0);
    if (r == CSTR_LESS_THAN) return -1;
    if (r == CSTR_GREATER_THAN) return 1;
    return CompareTextIgnoreCase(a, b);
}

std::string CollationLocaleOf(std::string_view posixName) {
    TPosixLocaleName parts;
    if (!SplitPosixLocale(posixName, parts)) return "";
    // Windows names the territory after a hyphen, and the script between.
    std::string id(parts.Name);
    const size_t territory = id.find('_');
    if (territory != std::string::npos) id[territory] = '-';
    if (!parts.Script.empty()) {
        const size_t at = territory == std::string::npos ? id.size() : territory;
        id.insert(at, parts.Script);
        id.insert(at, 1, '-');
    }
    return IsValidLocaleName(WideOf(id).c_str()) ? id : "";
}

const TTextCollation& UserCollation() {
    static const TTextCollation collation([] {
        wchar_t name[LOCALE_NAME_MAX_LENGTH];
        const int n = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
        return n > 1 ? Utf8Of(name, static_cast<size_t>(n - 1)) : std::string();
    }());
    return collation;
}

int CollateTextIgnoreCase(std::string_view a, std::string_view b) {
    return UserCollation().Compare(a, b);
}
