#include "util/ProgressPacer.h"

TProgressPacer::TProgressPacer(std::chrono::nanoseconds interval, TNow now)
    : FInterval(interval), FNow(now) {}

bool TProgressPacer::Due() {
    const TClock::time_point now = FNow();
    if (!FFirst && now < FNext) return false;
    FFirst = false;
    FNext = now + FInterval;
    return true;
}
