// What a walk meets, in its order, for a caller that records the scan while
// it runs (a scan file written as the folders are read). Calls come on the
// walk's thread, between its progress calls; a stopped walk leaves its calls
// unbalanced, and what was recorded is then no whole scan.
//
//   Root(path, error)                once, after the root was opened
//   Entry(entry) ...                 every entry of the innermost open folder,
//                                    links and mount points included
//   Enter(error) ... Leave()         after a folder entry: its own calls inside
//   Leave()                          closes the root
#pragma once

#include <string_view>

struct TDirEntry;

class TScanObserver {
public:
    virtual ~TScanObserver() = default;
    // error: 0, or the system's error number when the folder could not be listed.
    virtual void Root(std::string_view path, int error) = 0;
    virtual void Entry(const TDirEntry& entry) = 0;
    virtual void Enter(int error) = 0;
    virtual void Leave() = 0;
};
