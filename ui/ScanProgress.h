// The pacing of the window's progress routine. The engine reports every
// folder it enters; letting the event loop run and repainting for each of
// 100,000 folders would cost more than the scan, so the window does it at
// most once per interval and keeps only the last path in between. Owned by
// the main window, one per window.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class TScanProgress {
public:
    using TClock = std::chrono::steady_clock;
    using TNow = TClock::time_point (*)();

    static constexpr std::chrono::milliseconds DefaultInterval{10};

    explicit TScanProgress(std::chrono::nanoseconds interval = DefaultInterval,
                           TNow now = &TClock::now);

    // At the start of a scan: the first folder is shown at once.
    void Restart();
    // Keeps path; true when the interval since the last true has passed, so
    // that the caller shows the path and lets the event loop run now.
    bool Entered(std::string_view path);

    const std::string& LastPath() const { return FLastPath; }

private:
    std::chrono::nanoseconds FInterval;
    TNow FNow;
    TClock::time_point FNext{};
    bool FFirst = true;
    std::string FLastPath;
};
