// The window's progress routine's memory: the pace at which it shows a path
// and lets the event loop run (util/ProgressPacer), and the last folder shown
// or stopped at, which the window shows after a stopped scan. Owned by the
// main window, one per window.
#pragma once

#include "util/ProgressPacer.h"

#include <chrono>
#include <string>
#include <string_view>

class TScanProgress {
public:
    using TClock = TProgressPacer::TClock;
    using TNow = TProgressPacer::TNow;

    static constexpr std::chrono::milliseconds DefaultInterval{10};

    explicit TScanProgress(std::chrono::nanoseconds interval = DefaultInterval,
                           TNow now = &TClock::now);

    // At the start of a scan: the first folder is shown at once.
    void Restart();
    // True when the interval since the last true has passed, so that the
    // caller shows the path and lets the event loop run now. The path is
    // kept only then, or when keep is set (the walk stops here): a copy at
    // every folder would cost the square of the depth on a deep tree.
    bool Entered(std::string_view path, bool keep = false);
    // Between folders: true when the event loop is due to run.
    bool Poll() { return FPacer.Due(); }

    const std::string& LastPath() const { return FLastPath; }

private:
    TProgressPacer FPacer;
    std::string FLastPath;
};
