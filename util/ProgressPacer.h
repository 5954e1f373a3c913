// The pace of a progress display: a scan reports every folder it enters, and
// showing each of 100,000 folders (a repaint, a terminal line) would cost more
// than the scan. The pacer answers "show now" for the first report and then
// at most once per interval. One per display; Qt-free, for the window and
// the terminal alike.
#pragma once

#include <chrono>

class TProgressPacer {
public:
    using TClock = std::chrono::steady_clock;
    using TNow = TClock::time_point (*)();

    explicit TProgressPacer(std::chrono::nanoseconds interval, TNow now = &TClock::now);

    // At the start of a scan: the next report is due at once.
    void Restart() { FFirst = true; }
    // True when the interval since the last true has passed (or for the first
    // report after Restart); the caller shows its progress now.
    bool Due();

private:
    std::chrono::nanoseconds FInterval;
    TNow FNow;
    TClock::time_point FNext{};
    bool FFirst = true;
};
