// The cell texts of the result lists, computed from a record's bytes when a
// row is drawn: the core's result texts, their decoding for display, and the
// size texts in either of the two forms the window offers.
#pragma once

#include "util/ResultTexts.h"
#include "util/TText.h"

#include <QString>

#include <cstdint>
#include <string_view>

// A record's full path as one run of bytes. Records keep a path as a chain of
// names, so the text is built on demand; the view lives until the next call
// on this thread.
std::string_view RecordPathText(const TPathText& path);

// A name or path as the window shows it: decoded with the locale, for
// display only.
QString DisplayText(std::string_view bytes);

// How the window shows sizes: the exact count with separators, as the lists
// have it by default, or binary units with one decimal (util/ResultTexts.h).
enum class TSizeUnits { Exact, Binary };

// A size cell: "1,234,567" or "1.2 MiB".
QString SizeText(int64_t size, TSizeUnits units);

// The tooltip of a size cell, which gives the form the cell does not:
// "1.2 MiB (1,234,567 bytes)" beside an exact cell, "1,234,567 bytes"
// beside one in units.
QString SizeToolTip(int64_t size, TSizeUnits units);

// A size with its unit spelled out, the chosen form first, the other in
// brackets: "1,234,567 bytes (1.2 MiB)" or "1.2 MiB (1,234,567 bytes)";
// below 1 KiB the count alone ("1 byte", "1,023 bytes").
QString SizeWithUnitText(int64_t size, TSizeUnits units);
