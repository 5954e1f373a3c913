// quorvix-window-scan: drives the real main window through scans of one tree
// and prints, per run, the time from the click on "Scan Folder" until the
// lists are filled, and from then until the folder list has been painted.
// bench/window-scan runs it beside quorvix-scan; --hold keeps the window up
// after the runs, for a screenshot. A scan file for TREE is opened as
// "quorvix --open" opens it.
#include "platform/Paths.h"
#include "ui/ExtensionListModel.h"
#include "ui/FolderListModel.h"
#include "ui/MainForm.h"
#include "ui/QuorvixApplication.h"
#include "util/usutl.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const char* kUsage = "Usage: quorvix-window-scan [--runs N] [--hold MS] TREE\n"
                     "Scans TREE (a folder, or a scan file to open) N times (3) from\n"
                     "the window and prints, per run, the\n"
                     "seconds until the lists are filled and the milliseconds until the\n"
                     "folder list is painted. --hold keeps the window up MS milliseconds\n"
                     "afterwards, with the first folder and extension rows selected.\n";

// Notes the first paint of the folder list after it is armed.
class TPaintWatch : public QObject {
public:
    bool Painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) Painted = true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    TQuorvixApplication app(argc, argv);
    TQuorvixApplication::setApplicationName(QStringLiteral("Quorvix"));
    int runs = 3;
    int hold = 0;
    std::string tree;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
            hold = std::atoi(argv[++i]);
        } else if (argv[i][0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            tree = argv[i];
        }
    }
    if (tree.empty() || runs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    TMainForm form;
    // The window's parts, by the names its layout gives them.
    auto* diskTree = form.findChild<TDiskTreeView*>(QStringLiteral("DiskTreeView"));
    auto* scanBtn = form.findChild<QPushButton*>(QStringLiteral("ScanBtn"));
    auto* foldersView = form.findChild<QTreeView*>(QStringLiteral("FoldersListView"));
    auto* extView = form.findChild<QTreeView*>(QStringLiteral("ExtView"));
    auto* folderList = form.findChild<TFolderListModel*>(QStringLiteral("FolderList"));
    if (!diskTree || !scanBtn || !foldersView || !extView || !folderList) {
        std::fputs("quorvix-window-scan: the window lacks a part it drives\n", stderr);
        return 1;
    }
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fputs("quorvix-window-scan: the window was not shown\n", stderr);
        return 1;
    }
    struct stat st;
    const bool scanFile = ::stat(tree.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!scanFile) diskTree->SelectPath(tree);
    if (!scanFile && diskTree->SelectedPath() != IncludeTrailingChar(tree, PathDelim)) {
        std::fprintf(stderr, "quorvix-window-scan: the tree cannot select %s\n", tree.c_str());
        return 1;
    }

    TPaintWatch watch;
    foldersView->viewport()->installEventFilter(&watch);
    std::printf("run  scan (s)  paint (ms)  folders\n");
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        if (!scanFile) {
            scanBtn->click();
        } else if (QString error; !form.OpenScanFile(tree, &error)) {
            std::fprintf(stderr, "quorvix-window-scan: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        const double scan = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        watch.Painted = false;
        clock.restart();
        while (!watch.Painted && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        const double paint = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        std::printf("%3d  %8.3f  %10.1f  %7d\n", r + 1, scan, paint, folderList->rowCount());
        std::fflush(stdout);
    }

    if (hold > 0) {
        const auto select = [](QTreeView* view) {
            if (view->model()->rowCount() > 0) view->setCurrentIndex(view->model()->index(0, 0));
        };
        select(foldersView);
        select(extView);
        QTimer::singleShot(hold, &app, &QCoreApplication::quit);
        return TQuorvixApplication::exec();
    }
    return 0;
}
