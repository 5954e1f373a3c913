// The cell texts of the result lists, computed from a record's bytes when a
// row is drawn: the core's result texts, their decoding for display, and the
// tooltips that say a size in binary units.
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

// size in the largest binary unit that keeps it at 1 or more, one decimal:
// "512 bytes", "1.5 KiB", "23.6 GiB". The largest count means "at least".
QString BinarySizeText(int64_t size);

// The tooltip of a size cell: the binary-unit size and the exact count.
QString SizeToolTip(int64_t size);
