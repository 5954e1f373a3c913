// The largest files below a folder whatever their type: a bounded selection
// over the file records of the folder's extension records, for a list of
// the few thousand largest among any number of files. The records stay the
// engine's; the buffer filled holds references to their paths.
#pragma once

#include <cstdint>

class TExtensionBuffer;
class TFileBuffer;

// Replaces the records of out by the at most limit largest files of
// extensions' records, largest first; files of equal size keep the order of
// the records (extension by extension, each one's files in its order).
// Time O(n log limit) for n files, memory O(limit).
void LargestFiles(const TExtensionBuffer& extensions, int32_t limit, TFileBuffer& out);
