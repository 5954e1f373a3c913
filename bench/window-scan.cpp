// quorvix-window-scan: drives the real main window through scans of one tree
// and prints, per run, the time from the click on "Scan Folder" until the
// lists are filled, and from then until the folder list has been painted.
// bench/window-scan runs it beside quorvix-scan; --hold keeps the window up
// after the runs, for a screenshot. A scan file for TREE is opened as
// "quorvix --open" opens it. Each run also tells how often the live counts
// in the status bar changed while the scan ran, and the longest wait for a
// change; --stop-after clicks Stop that long into each run and tells how
// long the scan took to end after the click. --file-list then selects the
// folder with the most files of one extension and that extension, and
// tells how long the folder's extensions took to show and the file list
// to be painted.
#include "platform/Paths.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/ExtensionListModel.h"
#include "ui/FolderListModel.h"
#include "ui/MainForm.h"
#include "ui/QuorvixApplication.h"
#include "util/usutl.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const char* kUsage =
    "Usage: quorvix-window-scan [--runs N] [--hold MS] [--stop-after MS] [--file-list] TREE\n"
    "Scans TREE (a folder, or a scan file to open) N times (3) from\n"
    "the window and prints, per run, the\n"
    "seconds until the lists are filled, the milliseconds until the\n"
    "folder list is painted, the live counts' changes per second of the\n"
    "scan and their longest gap in milliseconds. --hold keeps the window up MS milliseconds\n"
    "afterwards, with the first folder and extension rows selected.\n"
    "--stop-after clicks Stop MS milliseconds into each run and prints the\n"
    "milliseconds from the click until the scan has ended.\n"
    "--file-list selects, after each scan, the folder with the most files of one\n"
    "extension, then that extension, and prints the milliseconds until the\n"
    "folder's extensions are shown and until its file list is painted.\n";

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

// The row of the buffer's record with the most files, -1 when it is empty.
int MostFiles(const TExtensionBuffer& extensions) {
    int best = -1;
    for (int32_t i = 0; i < extensions.Count(); ++i)
        if (best < 0 || extensions.Items[i].FileCount > extensions.Items[best].FileCount) best = i;
    return best;
}

// Selects the folder with the most files of one extension, then that
// extension, as a click would; prints the files, the milliseconds until the
// folder's extensions are listed and until the file list is painted.
void ShowLargestFileList(const TMainForm& form, QTreeView* folders, QTreeView* extensions,
                         TPaintWatch& filesPainted) {
    const TFolderBuffer& all = form.Engine().Folders;
    int folder = -1, most = -1;
    for (int32_t i = 0; i < all.Count(); ++i) {
        const int row = MostFiles(*all.Items[i].Extensions);
        if (row >= 0 && all.Items[i].Extensions->Items[row].FileCount > most) {
            most = all.Items[i].Extensions->Items[row].FileCount;
            folder = i;
        }
    }
    if (folder < 0) return;
    QElapsedTimer clock;
    clock.start();
    folders->setCurrentIndex(folders->model()->index(folder, 0));
    const double listed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // The extension list is sorted by size once the folder is selected.
    const int row = MostFiles(*all.Items[folder].Extensions);
    filesPainted.Painted = false;
    clock.restart();
    extensions->setCurrentIndex(extensions->model()->index(row, 0));
    while (!filesPainted.Painted && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    const double painted = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("  %5d  %15.1f  %14.1f", most, listed, painted);
}

} // namespace

int main(int argc, char** argv) {
    TQuorvixApplication app(argc, argv);
    TQuorvixApplication::setApplicationName(QStringLiteral("Quorvix"));
    int runs = 3;
    int hold = 0;
    int stopAfter = -1;
    bool fileList = false;
    std::string tree;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
            hold = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) {
            stopAfter = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--file-list") == 0) {
            fileList = true;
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
    // The scan alone is measured, and the user's store is left as it is.
    if (auto* keep = form.findChild<QAction*>(QStringLiteral("KeepScans1")))
        keep->setChecked(false);
    // The window's parts, by the names its layout gives them.
    auto* diskTree = form.findChild<TDiskTreeView*>(QStringLiteral("DiskTreeView"));
    auto* scanBtn = form.findChild<QPushButton*>(QStringLiteral("ScanBtn"));
    auto* foldersView = form.findChild<QTreeView*>(QStringLiteral("FoldersListView"));
    auto* extView = form.findChild<QTreeView*>(QStringLiteral("ExtView"));
    auto* folderList = form.findChild<TFolderListModel*>(QStringLiteral("FolderList"));
    auto* counts = form.findChild<QLabel*>(QStringLiteral("ScanCounts"));
    auto* filesView = form.findChild<QAbstractItemView*>(QStringLiteral("ExtInstancesList"));
    if (!diskTree || !scanBtn || !foldersView || !extView || !folderList || !counts || !filesView) {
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
    TPaintWatch filesWatch;
    filesView->viewport()->installEventFilter(&filesWatch);
    // The counts' changes, seen from the event loop that the progress routine
    // runs inside the scan, as the user would see them.
    QElapsedTimer clock;
    QString lastCounts;
    int changes = 0;
    qint64 lastChange = 0, longestGap = 0, scanEnd = -1;
    QTimer sampler;
    sampler.setInterval(1);
    QObject::connect(&sampler, &QTimer::timeout, &form, [&] {
        if (!form.Engine().Busy() || counts->text() == lastCounts) return;
        lastCounts = counts->text();
        ++changes;
        longestGap = std::max(longestGap, clock.elapsed() - lastChange);
        lastChange = clock.elapsed();
    });
    sampler.start();
    // The scan has ended when the filled folder list is put in: what comes
    // after is the lists' filling, without an event loop.
    QObject::connect(folderList, &QAbstractItemModel::modelAboutToBeReset, &form, [&] {
        if (changes > 0 && scanEnd < 0) scanEnd = clock.elapsed();
    });
    QElapsedTimer sinceStop;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, &form, [&] {
        sinceStop.start();
        scanBtn->click();
    });

    std::printf("run  scan (s)  paint (ms)  folders  counts/s  gap (ms)%s%s\n",
                stopAfter >= 0 ? "  stop (ms)" : "",
                fileList ? "  files  extensions (ms)  file list (ms)" : "");
    for (int r = 0; r < runs; ++r) {
        changes = 0;
        lastChange = longestGap = 0;
        scanEnd = -1;
        lastCounts.clear();
        sinceStop.invalidate();
        clock.start();
        if (stopAfter >= 0) stopper.start(stopAfter);
        if (!scanFile) {
            scanBtn->click();
        } else if (QString error; !form.OpenScanFile(tree, &error)) {
            std::fprintf(stderr, "quorvix-window-scan: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        const double scan = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const double stopped =
            sinceStop.isValid() ? static_cast<double>(sinceStop.nsecsElapsed()) / 1e6 : -1;
        stopper.stop();
        // The wait from the last change to the scan's end counts as a gap too.
        if (scanEnd < 0) scanEnd = clock.elapsed();
        longestGap = std::max(longestGap, scanEnd - lastChange);
        const double perSecond = scanEnd > 0 ? 1000.0 * changes / static_cast<double>(scanEnd) : 0;
        watch.Painted = false;
        clock.restart();
        // A stopped scan shows empty lists, which need not be painted again.
        while (!watch.Painted && !sinceStop.isValid() && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        const double paint = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        std::printf("%3d  %8.3f  %10.1f  %7d  %8.1f  %8lld", r + 1, scan, paint,
                    folderList->rowCount(), perSecond, static_cast<long long>(longestGap));
        if (stopAfter >= 0) std::printf("  %9.1f", stopped);
        if (fileList && !sinceStop.isValid())
            ShowLargestFileList(form, foldersView, extView, filesWatch);
        std::printf("\n");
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
