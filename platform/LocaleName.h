// The parts of a POSIX locale name (language_TERRITORY.codeset@modifier, as
// LANG holds it) that choose a collation, for each system's CollationLocaleOf.
#pragma once

#include <string_view>

struct TPosixLocaleName {
    std::string_view Name;     // language_TERRITORY, without the codeset
    std::string_view Modifier; // after '@', or empty
    std::string_view Script;   // the script a modifier names (Latn, Cyrl), or empty
};

// False for C, POSIX and "", which mean the root order.
bool SplitPosixLocale(std::string_view posixName, TPosixLocaleName& parts);
