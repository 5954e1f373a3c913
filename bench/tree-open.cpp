// Opens a drive node of 10,000 sub-folders (every other one holding a folder
// of its own, so half the probes find something) in the folder tree, offscreen,
// and prints how long the first opening took, painting included.
// tree-open [FOLDERS]
#include "ui/uDskTreeView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Remove(const char* path, const struct stat*, int type, struct FTW*) {
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 10000;

    const char* tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvix-bench-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) return 1;
    const std::string drive = root + "/drive";
    ::mkdir(drive.c_str(), 0755);
    for (int i = 0; i < folders; ++i) {
        const std::string dir = drive + "/folder " + std::to_string(i);
        ::mkdir(dir.c_str(), 0755);
        if (i % 2 == 0) ::mkdir((dir + "/sub").c_str(), 0755);
    }
    const std::string table = root + "/mountinfo";
    if (FILE* f = std::fopen(table.c_str(), "w")) {
        std::fprintf(f, "1 0 0:1 / %s rw - ext4 /dev/bench rw\n", drive.c_str());
        std::fclose(f);
    }

    double ms = 0;
    {
        TDiskTreeView view;
        view.SetMountTable(table, "");
        view.resize(400, 800);
        view.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.topLevelItem(0)->setExpanded(true);
        QCoreApplication::processEvents();
        view.repaint();
        ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("opened a drive of %d folders: %d nodes in %.1f ms\n", folders,
                    view.topLevelItem(0)->childCount(), ms);
    }
    ::nftw(root.c_str(), Remove, 64, FTW_DEPTH | FTW_PHYS);
    return 0;
}
