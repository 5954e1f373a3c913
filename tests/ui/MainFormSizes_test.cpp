// The window's two size choices, offscreen: the form of every size (exact
// counts or binary units, by the lists' menus and by its key) and what a scan
// counts (byte lengths or disk use), each remembered for the next window.
// Trees are made by the tests; a sparse file, written files and a hard link
// tell disk use from the byte length.
#include "../core/TempTree.h"
#include "MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/MainForm.h"
#include "ui/TreemapForm.h"
#include "util/usutl.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

void WriteFile(const std::string& path, size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'q');
}

QString CellText(const QAbstractItemView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

} // namespace

class TMainFormSizesTest : public QObject, public TMainFormFixture {
    Q_OBJECT

    void Scan(const std::string& folder) {
        ui->DiskTreeView->SelectPath(folder);
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QTRY_VERIFY(!form->Engine().Busy());
    }

    void Show() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // The choice as the user makes it: by its key in the window, or from
    // one of the lists' menus.
    void Toggle(QAction* action, const QString& how) {
        if (how == QLatin1String("key")) {
            QApplication::setActiveWindow(form.get());
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            ui->FoldersListView->setFocus();
            QTest::keyClick(ui->FoldersListView, Qt::Key_U, Qt::ControlModifier);
            return;
        }
        QMenu* menu = how == QLatin1String("folder menu") ? ui->PopupMenu1 : ui->PopupMenu2;
        QVERIFY(menu->actions().contains(action));
        Q_EMIT menu->aboutToShow();
        QVERIFY(action->isEnabled());
        action->trigger();
    }

    // Opening the folder list's menu empties the file list: show the files
    // of the "Root" list's first type again.
    void RefillFiles() {
        if (ui->ExtInstancesList->model()->rowCount() > 0) return;
        ClickRow(ui->ExtRootView, 1);
        ClickRow(ui->ExtRootView, 0);
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        t->Dir("disk");
        root = t->Path("disk/data");
        t->Dir("disk/data");
        t->Dir("disk/data/big");
        t->File("disk/data/big/image.raw", 5'000'000'000); // sparse: no block
        WriteFile(t->Path("disk/data/big/kept.bin"), 1'536);
        t->Dir("disk/data/small");
        WriteFile(t->Path("disk/data/small/note.txt"), 512);
        // A second name of kept.bin: counted once either way.
        QCOMPARE(::link(t->Path("disk/data/big/kept.bin").c_str(),
                        t->Path("disk/data/big/again.bin").c_str()),
                 0);
        MakeForm();
        Show();
    }

    void cleanup() { DropForm(); }

    void unitsEverywhere_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("key") << "key";
        QTest::newRow("folder menu") << "folder menu";
        QTest::newRow("file menu") << "file menu";
    }

    // Every size column, the status panel and the treemap's header take the
    // chosen form; texts that are not sizes stay; back again the same way.
    void unitsEverywhere() {
        QFETCH(QString, how);
        QVERIFY(!ui->SizesInUnits1->isChecked());
        Scan(root);
        ClickRow(ui->ExtRootView, 0); // .raw, the largest type
        ui->ShowTreemap1->trigger();
        QTRY_VERIFY(ui->TreemapForm->ShownFolder().has_value());
        const QString path = CellText(ui->FoldersListView, 0, 1);
        QCOMPARE(CellText(ui->FoldersListView, 0, 0), QStringLiteral("5,000,001,536"));
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 5,000,002,048  [%1/]").arg(QString::fromStdString(root)));

        Toggle(ui->SizesInUnits1, how);
        QVERIFY(ui->SizesInUnits1->isChecked());
        RefillFiles();
        QCOMPARE(CellText(ui->FoldersListView, 0, 0), QStringLiteral("4.7 GiB"));
        QCOMPARE(CellText(ui->FoldersListView, 1, 0), QStringLiteral("512 B"));
        QCOMPARE(CellText(ui->FoldersListView, 0, 1), path);
        QCOMPARE(ui->FoldersListView->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("5,000,001,536 bytes"));
        QCOMPARE(CellText(ui->ExtRootView, 0, 1), QStringLiteral("4.7 GiB"));
        QCOMPARE(CellText(ui->ExtRootView, 0, 2), QStringLiteral("99%"));
        QCOMPARE(CellText(ui->ExtInstancesList, 0, 0), QStringLiteral("4.7 GiB"));
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 4.7 GiB  [%1/]").arg(QString::fromStdString(root)));
        QVERIFY(ui->TreemapForm->Header->text().endsWith(
            QStringLiteral("4.7 GiB (5,000,002,048 bytes)")));

        Toggle(ui->SizesInUnits1, how);
        QVERIFY(!ui->SizesInUnits1->isChecked());
        RefillFiles();
        QCOMPARE(CellText(ui->FoldersListView, 0, 0), QStringLiteral("5,000,001,536"));
        QCOMPARE(CellText(ui->ExtInstancesList, 0, 0), QStringLiteral("5,000,000,000"));
        QVERIFY(ui->TreemapForm->Header->text().endsWith(
            QStringLiteral("5,000,002,048 bytes (4.7 GiB)")));
    }

    // No other action of the window answers the units' key.
    void keyIsTheUnitsAlone() {
        const QKeySequence key = ui->SizesInUnits1->shortcut();
        QVERIFY(!key.isEmpty());
        for (const QAction* a : form->findChildren<QAction*>())
            if (a != ui->SizesInUnits1) QVERIFY2(a->shortcut() != key, qPrintable(a->text()));
        QVERIFY(ui->SizesInUnits1->text() == QStringLiteral("Sizes in Units"));
    }

    // Disk use counts the blocks each file holds, every inode once: the
    // sparse file counts nothing, the linked one once. The results shown
    // are made again at once; the status panel says what was counted.
    void diskUseRescans() {
        std::set<std::pair<dev_t, ino_t>> seen;
        int64_t blocks = 0;
        for (const char* f : {"big/image.raw", "big/kept.bin", "small/note.txt", "big/again.bin"}) {
            struct stat st {};
            QCOMPARE(::lstat(Path(f).c_str(), &st), 0);
            if (seen.insert({st.st_dev, st.st_ino}).second) blocks += int64_t{st.st_blocks} * 512;
        }
        Scan(root);
        QCOMPARE(form->Engine().TotalSize(), int64_t{5'000'002'048});
        Toggle(ui->DiskUse1, QStringLiteral("folder menu"));
        QVERIFY(ui->DiskUse1->isChecked());
        QTRY_VERIFY(!form->Engine().Busy());
        QCOMPARE(form->Engine().TotalSize(), blocks);
        QVERIFY(blocks < 100'000);
        QCOMPARE(
            ui->StatusPanels[1]->FullText(),
            QStringLiteral(" %1  [%2/]  (disk use)")
                .arg(QString::fromStdString(IntToThousands(blocks)), QString::fromStdString(root)));

        Toggle(ui->DiskUse1, QStringLiteral("file menu"));
        QVERIFY(!ui->DiskUse1->isChecked());
        QTRY_VERIFY(!form->Engine().Busy());
        QCOMPARE(form->Engine().TotalSize(), int64_t{5'000'002'048});
        QVERIFY(!ui->StatusPanels[1]->FullText().contains(QStringLiteral("disk use")));
    }

    // Before any scan a change is only remembered.
    void diskUseBeforeAScanScansNothing() {
        Toggle(ui->DiskUse1, QStringLiteral("folder menu"));
        QCOMPARE(ui->FoldersListView->model()->rowCount(), 0);
        QCOMPARE(ui->StatusPanels[1]->FullText(), QString());
        Scan(root);
        QVERIFY(ui->StatusPanels[1]->FullText().endsWith(QStringLiteral("(disk use)")));
    }

    void choicesAreRemembered_data() {
        QTest::addColumn<bool>("units");
        QTest::addColumn<bool>("diskUse");
        QTest::newRow("units") << true << false;
        QTest::newRow("disk use") << false << true;
        QTest::newRow("both") << true << true;
    }

    // The next window starts with the choices the last one was left with.
    void choicesAreRemembered() {
        QFETCH(bool, units);
        QFETCH(bool, diskUse);
        if (units) Toggle(ui->SizesInUnits1, QStringLiteral("folder menu"));
        if (diskUse) Toggle(ui->DiskUse1, QStringLiteral("folder menu"));
        ui.reset();
        form.reset();
        MakeForm(false);
        Show();
        QCOMPARE(ui->SizesInUnits1->isChecked(), units);
        QCOMPARE(ui->DiskUse1->isChecked(), diskUse);
        Scan(root);
        QCOMPARE(form->Engine().TotalSize() < 100'000, diskUse);
        QCOMPARE(CellText(ui->FoldersListView, 0, 0).contains(QStringLiteral("iB")), units);
        // And a fresh start has the defaults.
        ui.reset();
        form.reset();
        MakeForm();
        QVERIFY(!ui->SizesInUnits1->isChecked());
        QVERIFY(!ui->DiskUse1->isChecked());
    }
};

QTEST_MAIN(TMainFormSizesTest)
#include "MainFormSizes_test.moc"
