#include "ui/ScanProgress.h"

TScanProgress::TScanProgress(std::chrono::nanoseconds interval, TNow now) : FPacer(interval, now) {}

void TScanProgress::Restart() {
    FPacer.Restart();
    FLastPath.clear();
}

bool TScanProgress::Entered(std::string_view path) {
    FLastPath.assign(path);
    return FPacer.Due();
}
