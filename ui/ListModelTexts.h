// The cell texts of the result lists, computed from a record's bytes when a
// row is drawn: the core's result texts, and their decoding for display.
#pragma once

#include "util/ResultTexts.h"

#include <QString>

#include <string_view>

// A name or path as the window shows it: decoded with the locale, for
// display only.
QString DisplayText(std::string_view bytes);
