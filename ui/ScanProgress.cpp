#include "ui/ScanProgress.h"

TScanProgress::TScanProgress(std::chrono::nanoseconds interval, TNow now)
    : FInterval(interval), FNow(now) {}

void TScanProgress::Restart() {
    FFirst = true;
    FLastPath.clear();
}

bool TScanProgress::Entered(std::string_view path) {
    FLastPath.assign(path);
    const TClock::time_point now = FNow();
    if (!FFirst && now < FNext) return false;
    FFirst = false;
    FNext = now + FInterval;
    return true;
}
