// A scan of the tree that a scan file holds: the engine's walk
// (TFolderAndExtInfo::Scan over a TFolderSource) with the file's folders as
// its folder search. The records, their order, the progress calls, Stop and
// the rule for files with several names (info.CountLinks) are those of a
// live scan of that tree; the scan's root is the path the file names.
#pragma once

class TFolderAndExtInfo;
struct TScanFileTree;
class TScanFileStream;

// A tree read whole; it must outlive the call only. False when stopped.
bool ScanFromFile(TFolderAndExtInfo& info, const TScanFileTree& tree);
// A file read as the walk goes, once, after its Open: only the folders open
// at the walk's place are held. A fault found in the file ends the walk with
// the results reset and no root path; false then, with stream.Error() saying
// what and where.
bool ScanFromFile(TFolderAndExtInfo& info, TScanFileStream& stream);
