// quorvix-treemap-layout: scans a folder with the engine, then times each
// step of its treemap (reading the records, building the tree, the layout at
// two sizes) and the window's whole way from ShowFolder to a painted map,
// with the longest pause of the event loop meanwhile. --show keeps the map
// and a legend of its types up, for a screenshot.
#include "scan/FolderAndExtInfo.h"
#include "ui/ListModelTexts.h"
#include "ui/TreemapForm.h"
#include "ui/TreemapView.h"
#include "util/usutl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kUsage = "Usage: quorvix-treemap-layout [--runs N] [--show MS] [--dark] FOLDER\n"
                     "Scans FOLDER, then times its treemap N times (3) and prints the\n"
                     "medians. --show keeps the map and a legend up MS milliseconds;\n"
                     "--dark shows them in a dark palette.\n";

double Ms(QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int runs = 3;
    int show = 0;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
            show = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--dark") == 0) {
            QPalette dark;
            dark.setColor(QPalette::Window, QColor(40, 42, 46));
            dark.setColor(QPalette::WindowText, QColor(225, 225, 225));
            dark.setColor(QPalette::Base, QColor(30, 31, 34));
            dark.setColor(QPalette::Text, QColor(225, 225, 225));
            dark.setColor(QPalette::Button, QColor(50, 52, 56));
            dark.setColor(QPalette::ButtonText, QColor(225, 225, 225));
            QApplication::setPalette(dark);
        } else if (argv[i][0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            folder = argv[i];
        }
    }
    if (folder.empty() || runs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    TFolderAndExtInfo info;
    QElapsedTimer timer;
    timer.start();
    if (!info.Scan(folder)) {
        std::fprintf(stderr, "quorvix-treemap-layout: the scan of %s did not finish\n",
                     folder.c_str());
        return 1;
    }
    const double scanMs = Ms(timer);
    info.Extensions.SortBySize();

    std::vector<double> readMs, sliceMs, buildMs, layoutMs, resizeMs, windowMs, gapMs;
    size_t files = 0, nodes = 0, tiles = 0;
    for (int run = 0; run < runs; ++run) {
        TTreemapSource source;
        timer.restart();
        source.Begin(info, -1);
        double longest = 0;
        for (bool done = false; !done;) {
            QElapsedTimer slice;
            slice.start();
            done = source.Step(std::chrono::milliseconds(8));
            longest = std::max(longest, Ms(slice));
        }
        readMs.push_back(Ms(timer));
        sliceMs.push_back(longest);
        files = source.Files().size();

        timer.restart();
        const TTreemapTree tree = TTreemapTree::Build(source.FolderPath(), source.Files());
        buildMs.push_back(Ms(timer));
        nodes = tree.Nodes.size();

        timer.restart();
        tiles = LayoutTreemap(tree, 1200, 760).size();
        layoutMs.push_back(Ms(timer));
        timer.restart();
        LayoutTreemap(tree, 1600, 1000);
        resizeMs.push_back(Ms(timer));
    }

    TTreemapForm form;
    form.ScanFinished(info);
    form.resize(1200, 800);
    form.show();
    QCoreApplication::processEvents();
    for (int run = 0; run < runs; ++run) {
        // A timer that should tick every 5 ms shows how long the loop was held.
        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, &form, [&] {
            gap = std::max(gap, Ms(sinceTick));
            sinceTick.restart();
        });
        QSignalSpy done(form.View, &TTreemapView::LayoutDone);
        timer.restart();
        sinceTick.start();
        ticker.start();
        form.ShowFolder(info, -1);
        if (!done.wait(60000)) {
            std::fputs("quorvix-treemap-layout: no layout within a minute\n", stderr);
            return 1;
        }
        form.View->repaint();
        windowMs.push_back(Ms(timer));
        ticker.stop();
        gapMs.push_back(gap);
    }

    std::printf("folder %s: %zu files with bytes, %zu tree nodes, %u cores\n", folder.c_str(),
                files, nodes, std::thread::hardware_concurrency());
    std::printf("scan (once)              %9.1f ms\n", scanMs);
    std::printf("read records             %9.1f ms   longest slice %.1f ms\n", Median(readMs),
                Median(sliceMs));
    std::printf("build tree               %9.1f ms\n", Median(buildMs));
    std::printf("layout 1200x760          %9.1f ms   %zu tiles\n", Median(layoutMs), tiles);
    std::printf("layout 1600x1000 (tree reused) %3.1f ms\n", Median(resizeMs));
    std::printf("window, ShowFolder to painted %6.1f ms   longest event-loop pause %.1f ms\n",
                Median(windowMs), Median(gapMs));
    std::printf("(medians of %d runs)\n", runs);

    if (show > 0) {
        // The legend as the "Root" list shows it: swatch, type, size.
        QTreeWidget legend;
        legend.setWindowTitle(QStringLiteral("Types"));
        legend.setHeaderLabels({QStringLiteral("Ext."), QStringLiteral("Size")});
        legend.setRootIsDecorated(false);
        for (int32_t i = 0; i < info.Extensions.Count() && i < 40; ++i) {
            const TExtensionRec& rec = info.Extensions.Items[i];
            auto* item = new QTreeWidgetItem(&legend);
            item->setIcon(0, form.Colors().Swatch(rec.Ext.View()));
            item->setText(0, DisplayText(ExtensionCaption(rec.Ext.View())));
            item->setText(1, QString::fromStdString(IntToThousands(rec.Size)));
            item->setTextAlignment(1, Qt::AlignRight);
        }
        legend.header()->resizeSection(0, 110);
        form.setGeometry(0, 0, 960, 800);
        legend.setGeometry(962, 0, 318, 800);
        legend.show();
        QSignalSpy done(form.View, &TTreemapView::LayoutDone);
        form.ShowFolder(info, -1);
        done.wait(60000);
        // Point at a tile, as a user would, so the status line names it.
        QTest::mouseMove(form.View, QPoint(form.View->width() * 3 / 4, form.View->height() / 4));
        QTimer::singleShot(show, &app, &QCoreApplication::quit);
        QApplication::exec();
    }
    return 0;
}
