#include "ui/ScanProgress.h"

TScanProgress::TScanProgress(std::chrono::nanoseconds interval, TNow now) : FPacer(interval, now) {}

void TScanProgress::Restart() {
    FPacer.Restart();
    FLastPath.clear();
}

bool TScanProgress::Entered(std::string_view path, bool keep) {
    const bool due = FPacer.Due();
    if (due || keep) FLastPath.assign(path);
    return due;
}
