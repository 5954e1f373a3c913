// The treemap window tied to the main window, offscreen: opened from the
// folder list's menu and by its key, beside the window; it follows the folder
// list's selection, a tile's click selects its type and file in the lists, a
// group's double-click its folder, the lists' selected type stands out on the
// map, the lists' swatches are the map's colours, its menu goes to the lists'
// actions, and a new scan empties it before the old records go.
#include "../core/TempTree.h"
#include "MainFormParts.h"
#include "PrivateSessionBus.h"
#include "TreemapProbe.h"
#include "scan/FolderAndExtInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string>

namespace {

// Gives -1 when nothing is selected. The map reports the same number for the scan's root, so the
// tests can compare a selection and a shown folder in the same terms.
int SelectedRow(const QAbstractItemView* view) {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Renders the row's decoration at 12 by 12 and reads pixel (6, 6), near the middle, so that an
// outline around the swatch would not be taken for its colour.
QRgb SwatchColour(const QTreeView* view, int row) {
    const QIcon icon = view->model()
                           ->index(row, TExtensionListModel::colExt)
                           .data(Qt::DecorationRole)
                           .value<QIcon>();
    return icon.pixmap(12, 12).toImage().pixel(6, 6);
}

} // namespace

// QObject stands first among the bases because moc requires it. Qt Test runs the private slots and
// takes a slot's rows from the one with the same name and "_data"; init and cleanup run around
// each row, so no row sees the tree or window of another. The functions above the slots are plain
// helpers and are not run as tests.
class TMainFormTreemapTest : public QObject, public TMainFormFixture {
    Q_OBJECT


    TTreemapForm* Map() const { return ui->TreemapForm; }
    TTreemapView* View() const { return ui->TreemapForm->View; }

    // The scan runs inside the click, so the results are in place when mouseClick returns. The
    // engine keeps the root with a slash at its end. A failed check here leaves just this helper,
    // and the calling test goes on.
    void Scan(const std::string& folder) {
        ui->DiskTreeView->SelectPath(folder);
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QCOMPARE(form->Engine().RootPath(), folder + "/");
    }

    // Compares the records' own paths, not the shown text. Rows exist only after a scan, so Scan
    // comes first; a folder that is not listed gives -1.
    int FolderRow(const std::string& rel) const {
        for (int r = 0; r < ui->FolderList->rowCount(); ++r)
            if (ui->FolderList->PathAt(r) == Path(rel)) return r;
        return -1;
    }

    // Emits the list's own menu signal, then clicks the entry where the menu drew it, so the test
    // covers the way from signal to menu to action. The last wait makes sure the popup is gone
    // before the test looks at the windows.
    void OpenByMenu() {
        Q_EMIT ui->FoldersListView->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(ui->PopupMenu1->isVisible());
        QTest::mouseClick(ui->PopupMenu1, Qt::LeftButton, {},
                          ui->PopupMenu1->actionGeometry(ui->ShowTreemap1).center());
        QTRY_VERIFY(!ui->PopupMenu1->isVisible());
    }

    // The map is laid out for the folder it shows.
    void WaitForMap() { QTRY_VERIFY(View()->Tree() != nullptr && !View()->Busy()); }

    // Needs a finished scan: without one the map has no tree and WaitForMap would run into its
    // timeout. Tests that want the window without a scan trigger the action themselves.
    void OpenMap() {
        ui->ShowTreemap1->trigger();
        WaitForMap();
    }

    // An empty text means either no selection or the type of files without an extension, so
    // callers compare with a named type such as ".doc".
    QString SelectedExt(const QTreeView* view) const {
        const int row = SelectedRow(view);
        return row < 0 ? QString() : view->model()->index(row, 0).data().toString();
    }

    // Chooses an entry of the tile's menu.
    void ChooseFromMenu(const std::string& path, bool edge, const QString& choice) {
        // With edge set the point lies on a group's own frame. The middle of a group is covered by
        // the tiles inside it, so a group can be reached only there.
        const QPoint p = TileOf(View(), path, edge);
        QVERIFY(View()->rect().contains(p));
        // Sent straight to the view, with the same point in local and in screen coordinates; a
        // context menu event needs both, one to find the tile and one to place a menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, View()->mapToGlobal(p));
        QCoreApplication::sendEvent(View(), &event);
        QMenu* menu = Map()->findChild<QMenu*>(QStringLiteral("TreemapMenu"));
        QVERIFY(menu != nullptr);
        // Stays null when no entry has this text, and the check below then prints the text that
        // was looked for.
        QAction* wanted = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == choice) wanted = a;
        QVERIFY2(wanted != nullptr, qPrintable(choice));
        wanted->trigger();
        menu->close();
        // The closed menu may be deleted later, from the event loop. Without this wait the next
        // call could find the old menu under the same name and trigger an entry for the wrong
        // tile.
        QTRY_VERIFY(Map()->findChild<QMenu*>(QStringLiteral("TreemapMenu")) == nullptr);
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        t->Dir("disk");
        root = t->Path("disk/data");
        // Parents stand before their children in this list.
        for (const char* d : {"data", "data/Docs", "data/Docs/2010", "data/Pics"})
            t->Dir(std::string("disk/") + d);
        // Sums that the tests lean on: Docs/2010 holds 234,000 bytes, Docs 1,234,000 with it, Pics
        // 450,000 and the whole tree 1,734,000. The capitals in top.TXT are there for the test of
        // a type's letter case.
        t->File("disk/data/top.TXT", 50'000);
        t->File("disk/data/Docs/report.doc", 1'000'000);
        t->File("disk/data/Docs/2010/old.doc", 200'000);
        t->File("disk/data/Docs/2010/notes.txt", 34'000);
        t->File("disk/data/Pics/a.jpg", 300'000);
        t->File("disk/data/Pics/b.png", 150'000);
        MakeForm();
        RecordOpenedFolders();
        form->show();
        // Positions and pixels mean something only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() { DropForm(); }

    // Opened without a scan it asks for one; after a scan it shows the
    // selected folder or the root, beside the window and on the screen.
    void opensBesideTheWindow_data() {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("selected"); // a folder row, or none
        QTest::newRow("menu, no scan") << false << false << QString();
        QTest::newRow("key, no scan") << true << false << QString();
        QTest::newRow("menu, the root") << false << true << QString();
        QTest::newRow("key, the root") << true << true << QString();
        QTest::newRow("menu, a folder row") << false << true << "Docs/2010";
        QTest::newRow("key, a folder row") << true << true << "Docs/2010";
    }

    void opensBesideTheWindow() {
        QFETCH(bool, byKey);
        QFETCH(bool, scanned);
        QFETCH(QString, selected);
        // The scan comes before the click because the folder list has no rows until then.
        if (scanned) Scan(root);
        if (!selected.isEmpty()) ClickRow(ui->FoldersListView, FolderRow(selected.toStdString()));
        // A narrow window at the screen's left leaves room beside it.
        const QRect area = form->screen()->availableGeometry();
        form->move(area.topLeft());
        form->resize(form->minimumSizeHint().width(), form->height());
        // A window system may apply a move later, so the position is polled before the map is
        // placed by it.
        QTRY_COMPARE(form->frameGeometry().left(), area.left());
        QVERIFY(!Map()->isVisible());
        if (byKey) {
            // A shortcut fires only in the active window, so the window is activated and the list
            // focused before the key is sent.
            QApplication::setActiveWindow(form.get());
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            ui->FoldersListView->setFocus();
            QTest::keyClick(ui->FoldersListView, Qt::Key_T, Qt::ControlModifier);
        } else {
            OpenByMenu();
        }
        QTRY_VERIFY(Map()->isVisible());
        QVERIFY(!Map()->frameGeometry().intersects(form->frameGeometry()));
        QVERIFY(area.contains(Map()->frameGeometry()));
        // The map takes at least 40 % of the screen's width, in whole pixels: 640 of 1600.
        QVERIFY(Map()->frameGeometry().width() >= area.width() * 4 / 10);
        if (!scanned) {
            QVERIFY(!Map()->ShownFolder());
            QVERIFY(View()->Tree() == nullptr);
            QVERIFY(View()->Hint().contains(QStringLiteral("scan")));
            return;
        }
        WaitForMap();
        const std::string shown = selected.isEmpty() ? root : Path(selected.toStdString());
        // ShownFolder has three answers: empty for no folder, -1 for the root and a row number
        // otherwise. The -2 stands in for empty, so that a map showing nothing cannot pass for one
        // showing the root.
        QCOMPARE(Map()->ShownFolder().value_or(-2),
                 selected.isEmpty() ? -1 : FolderRow(selected.toStdString()));
        QVERIFY(View()->Tree()->Nodes[0].Path == shown);
    }

    void placement_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("place");
        const QRect wide(0, 0, 1600, 1000);
        // The window centred at its opening size leaves 183 pixels a side.
        QTest::newRow("no room beside: over the window, at the right edge")
            << wide << QRect(183, 267, 1234, 466) << QSize(806, 564)
            << QRect(794, 267, 806, 564);
        // The window ends at 700 and leaves 900 pixels, enough for the full 806. The map starts at
        // the window's right edge and at its top, 100.
        QTest::newRow("room on the right") << wide << QRect(0, 100, 700, 466) << QSize(806, 564)
                                           << QRect(700, 100, 806, 564);
        // The window reaches from 900 to 1600, so nothing is free on the right. The 900 pixels on
        // the left are less than the 1000 asked for, and the width is cut to fit.
        QTest::newRow("room on the left, narrower than the map's size")
            << wide << QRect(900, 100, 700, 466) << QSize(1000, 564)
            << QRect(0, 100, 900, 564);
        // 40 % of 1600 is 640, which replaces the 300 asked for; the height of 200 stays.
        QTest::newRow("a small map widened to 40 % of the screen")
            << wide << QRect(0, 0, 700, 466) << QSize(300, 200) << QRect(700, 0, 640, 200);
        // There are 500 pixels free on the left and 100 on the right, both short of the 640
        // minimum. The map keeps its 806 pixels, covers part of the window and lies against the
        // screen's left edge.
        QTest::newRow("over the window on the left, the roomier side")
            << wide << QRect(500, 0, 1000, 466) << QSize(806, 564) << QRect(0, 0, 806, 564);
        // The height is cut from 1400 to the screen's 1000, and the top moves from 700 up to 0 so
        // that the map ends on the screen.
        QTest::newRow("taller than the screen, low window")
            << wide << QRect(0, 700, 700, 300) << QSize(806, 1400) << QRect(700, 0, 806, 1000);
        // Coordinates start at 1920, not 0. The width is cut to the screen's 800, and a top of 50
        // would end at 614, past 600, so it moves up to 36.
        QTest::newRow("a second screen to the right")
            << QRect(1920, 0, 800, 600) << QRect(1920, 50, 780, 500) << QSize(806, 564)
            << QRect(1920, 36, 800, 564);
    }

    // Where the map's window goes for a screen and a main window.
    void placement() {
        QFETCH(QRect, area);
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        QFETCH(QRect, place);
        // The placement is worked out from rectangles alone, so these rows do not depend on the
        // screen the test runs on.
        QCOMPARE(TreemapPlace(area, main, size, 200), place);
        QVERIFY(area.contains(place));
    }

    // Moved and resized, closed and opened again, in this window and the
    // next one: where the user left it.
    void geometryIsRemembered() {
        // No scan is needed for the window's geometry, so the action is triggered directly and not
        // through OpenMap.
        ui->ShowTreemap1->trigger();
        QTRY_VERIFY(Map()->isVisible());
        const QRect area = form->screen()->availableGeometry();
        const QRect moved(area.topLeft() + QPoint(40, 60), QSize(900, 500));
        Map()->setGeometry(moved);
        QTRY_COMPARE(Map()->geometry(), moved);
        QVERIFY(Map()->close());
        QVERIFY(!Map()->isVisible());
        ui->ShowTreemap1->trigger();
        QTRY_VERIFY(Map()->isVisible());
        QCOMPARE(Map()->geometry(), moved);
        QVERIFY(Map()->close());
        // The first window is destroyed before the second is made, so the geometry can reach the
        // new one only from where it was kept outside the window.
        ui.reset();
        form.reset();
        MakeForm(false);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        ui->ShowTreemap1->trigger();
        QTRY_VERIFY(Map()->isVisible());
        QCOMPARE(Map()->geometry(), moved);
    }

    // No other action of the window answers the map's key.
    void keyIsTheMapsAlone() {
        const QKeySequence key = ui->ShowTreemap1->shortcut();
        QCOMPARE(key, QKeySequence(Qt::CTRL | Qt::Key_T));
        // Qt treats a key shared by two enabled actions in one window as ambiguous and triggers
        // neither, so one duplicate would silence the map's key.
        for (const QAction* a : form->findChildren<QAction*>())
            if (a != ui->ShowTreemap1) QVERIFY(a->shortcut() != key);
    }

    void followsTheFolderSelection() {
        Scan(root);
        OpenMap();
        QCOMPARE(Map()->ShownFolder().value_or(-2), -1);
        // The map stays open throughout. The steps go to a sibling and then into a nested folder,
        // so the map has to take its root from the selected row and not from where it was before.
        for (const std::string rel : {"Docs", "Pics", "Docs/2010"}) {
            ClickRow(ui->FoldersListView, FolderRow(rel));
            WaitForMap();
            QCOMPARE(Map()->ShownFolder().value_or(-2), FolderRow(rel));
            QVERIFY(View()->Tree()->Nodes[0].Path == Path(rel));
        }
        // No row selected: the root again.
        ClickRow(ui->FoldersListView, FolderRow("Docs/2010"), Qt::ControlModifier);
        // A Ctrl-click on the selected row clears the selection, and that change too gives the map
        // a new layout to wait for.
        WaitForMap();
        QCOMPARE(Map()->ShownFolder().value_or(-2), -1);
        QVERIFY(View()->Tree()->Nodes[0].Path == root);
    }

    void clickSelectsTypeAndFile_data() {
        QTest::addColumn<QString>("folder"); // the selected folder row, or none
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("ext");
        QTest::newRow("map of the root: the Root list")
            << QString() << "Docs/report.doc" << TMainForm::RootPage << ".doc";
        // The type is listed in small letters while the file keeps its name, so ".txt" is expected
        // together with a path ending in "top.TXT".
        QTest::newRow("a type in capitals")
            << QString() << "top.TXT" << TMainForm::RootPage << ".txt";
        QTest::newRow("map of a folder: the Selected list")
            << "Docs/2010"
            << "Docs/2010/notes.txt" << TMainForm::SelectedPage << ".txt";
    }

    void clickSelectsTypeAndFile() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(QString, ext);
        Scan(root);
        if (!folder.isEmpty()) ClickRow(ui->FoldersListView, FolderRow(folder.toStdString()));
        // The other page first: the click brings the right one forward.
        ui->ExtPageControl->setCurrentIndex(page == TMainForm::RootPage ? TMainForm::SelectedPage
                                                                        : TMainForm::RootPage);
        OpenMap();
        const std::string path = Path(file.toStdString());
        QTest::mouseClick(View(), Qt::LeftButton, {}, TileOf(View(), path));
        QCOMPARE(ui->ExtPageControl->currentIndex(), page);
        QTreeView* list = page == TMainForm::RootPage ? ui->ExtRootView : ui->ExtView;
        QCOMPARE(SelectedExt(list), ext);
        // In both root cases the type has a second file: old.doc beside report.doc, notes.txt
        // beside top.TXT. The right type alone is therefore not enough, and the row is checked by
        // its full path.
        const int row = SelectedRow(ui->ExtInstancesList);
        QVERIFY(row >= 0);
        QVERIFY(ui->FileList->PathAt(row) == path);
        // The folder stays as it was.
        QCOMPARE(SelectedRow(ui->FoldersListView),
                 folder.isEmpty() ? -1 : FolderRow(folder.toStdString()));
    }

    void doubleClickSelectsTheFolder_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("edge");
        QTest::addColumn<QString>("folder");
        // A file has no row in the folder list, so its tile leads to the folder that holds it
        // directly: Docs/2010, not Docs.
        QTest::newRow("a file: its folder") << "Docs/2010/old.doc" << false << "Docs/2010";
        QTest::newRow("a group's frame") << "Pics" << true << "Pics";
    }

    void doubleClickSelectsTheFolder() {
        QFETCH(QString, target);
        QFETCH(bool, edge);
        QFETCH(QString, folder);
        Scan(root);
        OpenMap();
        QTest::mouseDClick(View(), Qt::LeftButton, {},
                           TileOf(View(), Path(target.toStdString()), edge));
        // The double-click has to act like a click on the folder's row: the row is selected, the
        // "Selected" page comes forward with its types, and the map follows the selection.
        const int row = FolderRow(folder.toStdString());
        QCOMPARE(SelectedRow(ui->FoldersListView), row);
        QCOMPARE(ui->ExtPageControl->currentIndex(), TMainForm::SelectedPage);
        QVERIFY(ui->ExtView->model()->rowCount() > 0);
        // Re-rooted at the folder.
        WaitForMap();
        QCOMPARE(Map()->ShownFolder().value_or(-2), row);
        QVERIFY(View()->Tree()->Nodes[0].Path == Path(folder.toStdString()));
    }

    // The type selected in either list stands out on the map until the list
    // lets it go.
    void listSelectionHighlightsTiles() {
        Scan(root);
        OpenMap();
        // These points hold as long as the map keeps its layout. After the change to Pics below,
        // the tiles are looked up again.
        const QPoint doc = TileOf(View(), Path("Docs/report.doc"));
        const QPoint jpg = TileOf(View(), Path("Pics/a.jpg"));
        const QRgb docColour = Map()->Colors().Color(".doc").rgb();
        const QRgb jpgColour = Map()->Colors().Color(".jpg").rgb();
        // The starting point: with no type selected, a tile has its type's plain colour.
        QCOMPARE(PixelOf(View(), jpg), jpgColour);
        int row = 0;
        while (ui->ExtRootView->model()->index(row, 0).data().toString() != ".doc")
            ++row;
        ClickRow(ui->ExtRootView, row);
        // The chosen type keeps its colour and the other types change, so the .jpg tile shows the
        // highlight and the .doc tile must look as before. The repaint comes later, hence the
        // polling.
        QTRY_VERIFY(PixelOf(View(), jpg) != jpgColour);
        QCOMPARE(PixelOf(View(), doc), docColour);
        ClickRow(ui->ExtRootView, row, Qt::ControlModifier);
        QTRY_COMPARE(PixelOf(View(), jpg), jpgColour);
        // The "Selected" list of the folder shown does the same.
        ClickRow(ui->FoldersListView, FolderRow("Pics"));
        WaitForMap();
        ClickRow(ui->ExtView, 0);
        // Row 0 is .jpg because the list puts the largest first: 300,000 bytes against 150,000 of
        // .png.
        QCOMPARE(SelectedExt(ui->ExtView), QStringLiteral(".jpg"));
        const QPoint png = TileOf(View(), Path("Pics/b.png"));
        QTRY_VERIFY(PixelOf(View(), png) != Map()->Colors().Color(".png").rgb());
        QCOMPARE(PixelOf(View(), TileOf(View(), Path("Pics/a.jpg"))), jpgColour);
    }

    // Each row of both lists shows its type's colour, from the scan on, with
    // the map never opened; the map paints the same colour.
    void swatchesAreTheMapsColours() {
        Scan(root);
        ClickRow(ui->FoldersListView, FolderRow("Docs/2010"));
        const TExtensionBuffer& all = form->Engine().Extensions;
        QCOMPARE(ui->ExtRootView->model()->rowCount(), all.Count());
        // The rows of the root list stand in the order of the engine's records, so row r and item
        // r are the same type.
        for (int r = 0; r < all.Count(); ++r)
            QCOMPARE(SwatchColour(ui->ExtRootView, r),
                     Map()->Colors().Color(all.Items[r].Ext.View()).rgb());
        QCOMPARE(ui->ExtView->model()->rowCount(), 2);
        for (int r = 0; r < 2; ++r)
            QCOMPARE(SwatchColour(ui->ExtView, r),
                     Map()
                         ->Colors()
                         .Color(ui->ExtView->model()->index(r, 0).data().toString().toStdString())
                         .rgb());
        // Opened only now, after the swatches were checked. In Docs/2010 row 0 is .doc with
        // 200,000 bytes and row 1 is .txt with 34,000, which pairs the tiles below with their
        // rows.
        OpenMap();
        QCOMPARE(PixelOf(View(), TileOf(View(), Path("Docs/2010/old.doc"))),
                 SwatchColour(ui->ExtView, 0));
        QCOMPARE(PixelOf(View(), TileOf(View(), Path("Docs/2010/notes.txt"))),
                 SwatchColour(ui->ExtView, 1));
    }

    // The tile's menu does what the lists' actions do.
    void menuGoesToTheActions() {
        Scan(root);
        OpenMap();
        // Emptied first, so that text left from earlier cannot pass for the copied path.
        QGuiApplication::clipboard()->clear();
        ChooseFromMenu(Path("Docs/2010/old.doc"), false, QStringLiteral("Copy path"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString::fromStdString(Path("Docs/2010/old.doc")));
        // The path is also offered as a list of links, where a line ends in CR LF. The absolute
        // path brings its own slash, so the link starts with three.
        QCOMPARE(
            QString::fromLatin1(
                QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/uri-list"))),
            QStringLiteral("file://%1\r\n").arg(QString::fromStdString(Path("Docs/2010/old.doc"))));
        ChooseFromMenu(Path("Pics"), true, QStringLiteral("Show Folder"));
        QTRY_COMPARE(
            opened,
            QStringList{QStringLiteral("file://%1").arg(QString::fromStdString(Path("Pics")))});
        // No file manager answers on the test's own bus: the file's folder opens.
        opened.clear();
        // The expected folder is the same as in the step before. The record was cleared so that
        // the earlier entry cannot satisfy this check.
        ChooseFromMenu(Path("Pics/a.jpg"), false, QStringLiteral("Show in Folder"));
        QTRY_COMPARE(
            opened,
            QStringList{QStringLiteral("file://%1").arg(QString::fromStdString(Path("Pics")))});
    }

    // A new scan empties the map before it frees the records the map read;
    // afterwards the map shows the new scan's root.
    void newScanEmptiesTheMapFirst() {
        Scan(root);
        // The map starts on a folder and not on the root, so the -1 at the end shows that the new
        // scan reset it.
        ClickRow(ui->FoldersListView, FolderRow("Docs"));
        OpenMap();
        t->Dir("disk/data/many");
        // Many folders give the second scan enough steps to run the event loop while it is still
        // busy.
        for (int i = 0; i < 300; ++i)
            t->Dir("disk/data/many/f" + std::to_string(i));
        bool checked = false;
        // A timer of 0 ms fires at the next turn of the event loop, which happens inside the scan
        // that the click below starts. A failed check in here leaves only the lambda and skips the
        // last line, so checked stays false and the test fails after the click as well.
        QTimer::singleShot(0, form.get(), [&] {
            QVERIFY(form->Engine().Busy());
            QVERIFY(View()->Tree() == nullptr);
            QVERIFY(!Map()->ShownFolder());
            checked = true;
        });
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QVERIFY(checked);
        // The map was never closed, so it has to lay out the new scan without being opened again.
        WaitForMap();
        QCOMPARE(Map()->ShownFolder().value_or(-2), -1);
        // The added folders are empty, so the root tile and the engine must still agree on
        // 1,734,000 bytes.
        QCOMPARE(View()->Tree()->Nodes[0].Size, form->Engine().TotalSize());
    }
};

int main(int argc, char** argv) {
    // Comes before QApplication, since Qt may connect to the session bus once the application
    // exists. The calls to a file manager then stay off the user's desktop. This order is why the
    // file has its own main and not QTEST_MAIN.
    RunOnPrivateSessionBus(argc, argv);
    QApplication app(argc, argv);
    TMainFormTreemapTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFormTreemap_test.moc"
