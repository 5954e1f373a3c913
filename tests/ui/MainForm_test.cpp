// The main window driven as a user drives it, offscreen: a folder picked in
// the tree, "Scan Folder" clicked, rows and tabs clicked, "Stop" pressed in
// the middle of a scan. The trees are made by the tests in temporary folders,
// and the tree's one drive is such a folder, named in a mount table of the test.
#include "../core/TempTree.h"
#include "MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/MainForm.h"
#include "ui/QuorvixAboutForm.h"
#include "ui/uctrlaln.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using TRows = std::vector<QStringList>;

// 1,234,567 bytes in all. Folders largest first: Docs, Docs/2010, Rates,
// then the three of size 0, shorter paths first.
const std::string kOdd = "odd\xff name";

void MakeResultTree(TempTree& t, const std::string& root) {
    t.Dir(root);
    for (const std::string d : {"/Docs", "/Docs/2010", "/Rates", "/Zero", "/Empty"})
        t.Dir(root + d);
    t.Dir(root + "/" + kOdd);
    t.File(root + "/top.TXT", 100);
    t.File(root + "/noext", 464);
    t.File(root + "/Docs/report.doc", 1'000'000);
    t.File(root + "/Docs/2010/old.doc", 200'000);
    t.File(root + "/Docs/2010/notes.txt", 34'000);
    t.File(root + "/Rates/a.x", 1);
    t.File(root + "/Rates/b.y", 2);
    t.File(root + "/Zero/z1.dat", 0);
    t.File(root + "/Zero/z2.dat", 0);
}

QStringList Row(const QAbstractItemView* view, int row) {
    QStringList texts;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        texts << view->model()->index(row, c).data().toString();
    return texts;
}

TRows Rows(const QAbstractItemView* view) {
    TRows rows;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        rows.push_back(Row(view, r));
    return rows;
}

QString Shown(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

int FindRow(const QAbstractItemView* view, int column, const QString& text) {
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, column).data().toString() == text) return r;
    return -1;
}

void ClickTab(QTabWidget* tabs, int index) {
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
}

} // namespace

class TMainFormTest : public QObject, public TMainFormFixture {
    Q_OBJECT

    // Picks folder in the tree and clicks "Scan Folder".
    void Scan(const std::string& folder) {
        ui->DiskTreeView->SelectPath(folder);
        QCOMPARE(ui->DiskTreeView->SelectedPath(), folder + "/");
        QVERIFY(ui->ScanBtn->isEnabled());
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
    }

    int FolderRow(const std::string& rel) const {
        return FindRow(ui->FoldersListView, TFolderListModel::colPath, Shown(Path(rel)));
    }

    void ExpectEmptyLists() {
        QCOMPARE(ui->FoldersListView->model()->rowCount(), 0);
        QCOMPARE(ui->ExtView->model()->rowCount(), 0);
        QCOMPARE(ui->ExtRootView->model()->rowCount(), 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);
    }

    void ExpectFolderActions(bool enabled) {
        for (QAction* a : {ui->Collect1, ui->OpeninExplorer1, ui->Copypath1})
            QCOMPARE(a->isEnabled(), enabled);
        QCOMPARE(ui->RescanBtn->isEnabled(), enabled);
        QCOMPARE(ui->ShowInExpBtn->isEnabled(), enabled);
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        t->Dir("disk");
        root = t->Path("disk/data");
        MakeResultTree(*t, "disk/data");
        MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() { DropForm(); }

    void startUp() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Quorvix - 1.2.2.0"));
        QCOMPARE(ui->ScanBtn->text(), QStringLiteral("Scan Folder"));
        QVERIFY(!ui->ScanBtn->isEnabled());
        QCOMPARE(ui->ExtPageControl->currentIndex(), TMainForm::RootPage);
        QCOMPARE(ui->ExtPageControl->tabText(0), QStringLiteral("Selected"));
        QCOMPARE(ui->ExtPageControl->tabText(1), QStringLiteral("Root"));
        ExpectEmptyLists();
        ExpectFolderActions(false);
        QCOMPARE(ui->StatusPanels[0]->FullText(), QString());
        QCOMPARE(ui->StatusPanels[1]->FullText(), QString());

        // Picking a folder enables the button; the status bar waits for a scan.
        ui->DiskTreeView->SelectPath(root);
        QVERIFY(ui->ScanBtn->isEnabled());
        QCOMPARE(ui->StatusPanels[0]->FullText(), QString());
    }

    void layout() {
        const struct {
            QAbstractItemView* view;
            QStringList titles;
            std::vector<int> widths;
        } lists[] = {
            {ui->FoldersListView, {"Size", "Path"}, {90, 230}},
            {ui->ExtView, {"Ext.", "Size", "Rate", "Files"}, {35, 80, 35, 40}},
            {ui->ExtRootView, {"Ext.", "Size", "Rate", "Files"}, {35, 80, 35, 40}},
            {ui->ExtInstancesList, {"Size", "Name", "Path"}, {80, 80, 40}},
        };
        for (const auto& l : lists) {
            QCOMPARE(l.view->model()->columnCount(), l.titles.size());
            for (int c = 0; c < l.titles.size(); ++c) {
                QCOMPARE(l.view->model()->headerData(c, Qt::Horizontal).toString(), l.titles[c]);
                // The last column of the folder and file lists takes the
                // width that the others leave.
                const int given = ScaledX(l.widths[static_cast<size_t>(c)]);
                const bool fills = c + 1 == l.titles.size() && (l.view == ui->FoldersListView ||
                                                                l.view == ui->ExtInstancesList);
                if (fills)
                    QVERIFY(ColumnHeader(l.view)->sectionSize(c) >= given);
                else
                    QCOMPARE(ColumnHeader(l.view)->sectionSize(c), given);
            }
            QCOMPARE(l.view->selectionMode(), QAbstractItemView::SingleSelection);
            QCOMPARE(l.view->selectionBehavior(), QAbstractItemView::SelectRows);
            QVERIFY(!ColumnHeader(l.view)->sectionsClickable());
        }
        // The opening size, unless the screen is smaller.
        const QSize opening = Scaled(QSize(809, 434));
        const QSize screen = form->screen()->availableGeometry().size();
        if (opening.width() <= screen.width() && opening.height() <= screen.height())
            QCOMPARE(form->frameGeometry().size(), opening);
        else {
            // As much of it as the screen holds, never below the minimum.
            QVERIFY(form->frameGeometry().height() <= std::max(screen.height(), opening.height()));
            QVERIFY(form->frameGeometry().width() <= screen.width() ||
                    form->width() == form->minimumSizeHint().width());
        }
        QCOMPARE(ui->ScanBtn->size(), Scaled(QSize(130, 25)));
        QCOMPARE(ui->ScanBtn->parentWidget()->height(), ScaledY(43));
        QCOMPARE(ui->DiskTreeView->width() + ScaledX(4), ui->Splitter1->sizes().first());
        QCOMPARE(ui->Splitter2->sizes().first(), ScaledX(353));
        QCOMPARE(ui->ExtFileListPanel->height(), ScaledY(94));
        QCOMPARE(ui->StatusPanels[0]->width(), ScaledX(400));
        // The folder list's band lies between the list's spacers, 343 unscaled
        // pixels wide, its buttons at 20 and 192 (rounding aside).
        QCOMPARE(ui->ControlAligner2->width(), ScaledX(353) - ScaledX(6) - ScaledX(4));
        QVERIFY(std::abs(ui->RescanBtn->x() - ScaledX(20)) <= 1);
        QVERIFY(std::abs(ui->ShowInExpBtn->x() - ScaledX(192)) <= 1);
        // The buttons stand in the bands, not over each other.
        QVERIFY(!ui->RescanBtn->geometry().intersects(ui->ShowInExpBtn->geometry()));
        QVERIFY(ui->RescanBtn->x() < ui->ShowInExpBtn->x());

        // The About link stays flush with the right end of its panel.
        for (int w : {900, 1200, 700}) {
            form->resize(w, 400);
            QTRY_COMPARE(ui->AboutText->geometry().right() + 1, ui->Panel20->width());
            QCOMPARE(ui->AboutText->size(), Scaled(QSize(47, 17)));
            QCOMPARE(ui->AboutText->y(), ScaledY(2));
        }
    }

    // At the smallest size the window allows, every control is whole and
    // none lies over another.
    // A cell that does not fit shows its text as tooltip; a size cell tells
    // the size in binary units besides.
    void cellToolTips_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("tip");
        QTest::newRow("size that fits") << 0 << 200 << "1.2 MiB (1,234,000 bytes)";
        QTest::newRow("size cut") << 0 << 20 << "1,234,000\n1.2 MiB (1,234,000 bytes)";
        // "%path" stands for the folder's path, known once the tree is made.
        QTest::newRow("path cut") << 1 << 30 << "%path";
        QTest::newRow("path that fits") << 1 << 2000 << QString();
    }

    void cellToolTips() {
        QFETCH(int, column);
        QFETCH(int, width);
        QFETCH(QString, tip);
        tip.replace(QStringLiteral("%path"), Shown(Path("Docs")));
        Scan(root);
        QTreeView* view = ui->FoldersListView;
        view->header()->resizeSection(column, width);
        const QModelIndex index = view->model()->index(FolderRow("Docs"), column);
        QCOMPARE(index.data().toString(),
                 column == 0 ? QStringLiteral("1,234,000") : Shown(Path("Docs")));
        QToolTip::hideText();
        const QPoint at = view->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        if (tip.isEmpty())
            QVERIFY(!QToolTip::isVisible());
        else
            QTRY_COMPARE(QToolTip::text(), tip);
        QToolTip::hideText();
    }

    void minimumSizeOverlapsNothing() {
        form->resize(1, 1);
        QTRY_COMPARE(form->size(), form->minimumSize().expandedTo(form->minimumSizeHint()));
        QApplication::processEvents();
        const auto box = [this](const QWidget* w) {
            return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        };
        const QRect tabs = box(ui->ExtPageControl->tabBar());
        const QRect lastTab = ui->ExtPageControl->tabBar()->tabRect(1).translated(tabs.topLeft());
        QVERIFY(!box(ui->AboutText).intersects(lastTab));
        QVERIFY(!box(ui->RescanBtn).intersects(box(ui->ShowInExpBtn)));
        for (const QWidget* button : {ui->ScanBtn, ui->RescanBtn, ui->ShowInExpBtn}) {
            QVERIFY(button->parentWidget()->rect().contains(button->geometry()));
            QVERIFY(form->rect().contains(box(button)));
        }
    }

    // Under -reverse (a right-to-left layout) the tabs mirror, the About link
    // stays off them at the far end of their row, and the views that show
    // paths and extensions keep the left-to-right direction.
    void rightToLeft() {
        DropForm();
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        struct TRestore {
            ~TRestore() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
        } restore;
        init();
        Scan(root);
        const auto box = [this](const QWidget* w) {
            return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        };
        for (const QSize size : {QSize(), QSize(1, 1), QSize(1400, 900)}) {
            if (size.isValid()) form->resize(size);
            QApplication::processEvents();
            QVERIFY(ui->ExtPageControl->isRightToLeft());
            const QRect tabs = box(ui->ExtPageControl->tabBar());
            for (int i = 0; i < ui->ExtPageControl->count(); ++i)
                QVERIFY(!box(ui->AboutText)
                             .intersects(ui->ExtPageControl->tabBar()->tabRect(i).translated(
                                 tabs.topLeft())));
            QCOMPARE(ui->AboutText->x(), 0);
        }
        for (const QWidget* w :
             {static_cast<QWidget*>(ui->FoldersListView), static_cast<QWidget*>(ui->ExtView),
              static_cast<QWidget*>(ui->ExtRootView), static_cast<QWidget*>(ui->ExtInstancesList),
              static_cast<QWidget*>(ui->StatusPanels[0]),
              static_cast<QWidget*>(ui->StatusPanels[1])})
            QCOMPARE(w->layoutDirection(), Qt::LeftToRight);
    }

    void scanFillsFoldersStatusAndRoot() {
        Scan(root);
        QCOMPARE(ui->ScanBtn->text(), QStringLiteral("Scan Folder"));
        QVERIFY(ui->Panel3->isEnabled());
        const TRows folders{
            {"1,234,000", Shown(Path("Docs"))}, {"234,000", Shown(Path("Docs/2010"))},
            {"3", Shown(Path("Rates"))},        {"0", Shown(Path("Zero"))},
            {"0", Shown(Path("Empty"))},        {"0", Shown(Path(kOdd))},
        };
        QCOMPARE(Rows(ui->FoldersListView), folders);
        // The row's path is the record's bytes, whatever the shown text.
        QCOMPARE(std::string(ui->FolderList->PathAt(5)), Path(kOdd));

        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 1,234,567  [%1/]").arg(Shown(root)));
        QCOMPARE(ui->StatusPanels[0]->FullText(), Shown(root + "/"));

        const TRows exts{
            {".doc", "1,200,000", "97%", "2"},
            {".txt", "34,100", "2%", "2"},
            {"", "464", "0%", "1"},
            {".y", "2", "0%", "1"},
            {".x", "1", "0%", "1"},
            {".dat", "0", "0%", "2"},
        };
        QCOMPARE(Rows(ui->ExtRootView), exts);
        QCOMPARE(ui->ExtView->model()->rowCount(), 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);
        QCOMPARE(ui->ExtPageControl->currentIndex(), TMainForm::RootPage);
        ExpectFolderActions(false);
    }

    void selectFolderRow_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<TRows>("expected");
        QTest::newRow("shares of the folder, truncated")
            << "Docs/2010"
            << TRows{{".doc", "200,000", "85%", "1"}, {".txt", "34,000", "14%", "1"}};
        QTest::newRow("one and two of three bytes")
            << "Rates" << TRows{{".y", "2", "66%", "1"}, {".x", "1", "33%", "1"}};
        QTest::newRow("folder of size 0: no rates, counts stay")
            << "Zero" << TRows{QStringList{".dat", "0", "", "2"}};
        QTest::newRow("empty folder") << "Empty" << TRows{};
    }

    void selectFolderRow() {
        QFETCH(QString, folder);
        QFETCH(TRows, expected);
        Scan(root);
        // An extension picked on "Root" first: the folder's selection empties
        // the file list all the same.
        ClickRow(ui->ExtRootView, 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 2);

        ClickRow(ui->FoldersListView, FolderRow(folder.toStdString()));
        QCOMPARE(ui->ExtPageControl->currentIndex(), TMainForm::SelectedPage);
        QCOMPARE(Rows(ui->ExtView), expected);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);
        ExpectFolderActions(true);

        // Back on "Root" its extension's files show again; on "Selected",
        // where nothing is picked, none.
        ClickTab(ui->ExtPageControl, TMainForm::RootPage);
        QCOMPARE(ui->ExtPageControl->currentIndex(), TMainForm::RootPage);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 2);
        ClickTab(ui->ExtPageControl, TMainForm::SelectedPage);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);
    }

    void selectExtensionRow_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<TRows>("files");
        const QString docs = QStringLiteral("Docs/"), y2010 = QStringLiteral("Docs/2010/");
        QTest::newRow("root .txt: a file of the scanned folder has no path")
            << TMainForm::RootPage << QString() << ".txt"
            << TRows{{"34,000", "notes.txt", y2010}, {"100", "top.TXT", ""}};
        QTest::newRow("root .doc, largest first")
            << TMainForm::RootPage << QString() << ".doc"
            << TRows{{"1,000,000", "report.doc", docs}, {"200,000", "old.doc", y2010}};
        QTest::newRow("no extension")
            << TMainForm::RootPage << QString() << "" << TRows{QStringList{"464", "noext", ""}};
        QTest::newRow("selected folder's .doc")
            << TMainForm::SelectedPage << "Docs/2010"
            << ".doc" << TRows{QStringList{"200,000", "old.doc", y2010}};
    }

    void selectExtensionRow() {
        QFETCH(int, page);
        QFETCH(QString, folder);
        QFETCH(QString, ext);
        QFETCH(TRows, files);
        Scan(root);
        if (!folder.isEmpty()) ClickRow(ui->FoldersListView, FolderRow(folder.toStdString()));
        QTreeView* view = page == TMainForm::RootPage ? ui->ExtRootView : ui->ExtView;
        QCOMPARE(ui->ExtPageControl->currentIndex(), page);
        const int row = FindRow(view, TExtensionListModel::colExt, ext);
        QVERIFY(row >= 0);
        ClickRow(view, row);
        QCOMPARE(Rows(ui->ExtInstancesList), files);
        QCOMPARE(ui->FileList->Tag(),
                 page == TMainForm::RootPage
                     ? form->Engine().Extensions.Items[row].MadeFiles()
                     : form->Engine()
                           .Folders.Items[ui->FoldersListView->currentIndex().row()]
                           .Extensions->Items[row]
                           .MadeFiles());

        // Deselected: the file list empties.
        ClickRow(view, row, Qt::ControlModifier);
        QVERIFY(view->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);
        QCOMPARE(ui->FileList->Tag(), nullptr);
    }

    void deselectFolderRow() {
        Scan(root);
        ClickRow(ui->ExtRootView, 1);
        ClickRow(ui->FoldersListView, 0);
        QCOMPARE(ui->ExtView->model()->rowCount(), 2);
        ClickRow(ui->FoldersListView, 0, Qt::ControlModifier);
        QVERIFY(ui->FoldersListView->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(ui->ExtView->model()->rowCount(), 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);
        ExpectFolderActions(false);
        // The page stays; "Root" keeps its rows and its selection.
        QCOMPARE(ui->ExtPageControl->currentIndex(), TMainForm::SelectedPage);
        QCOMPARE(ui->ExtRootView->model()->rowCount(), 6);
        QCOMPARE(ui->ExtRootView->selectionModel()->selectedRows().first().row(), 1);
    }

    void popupMenusFollowSelection() {
        Scan(root);
        QVERIFY(QMetaObject::invokeMethod(form.get(), "PopupMenu1Popup"));
        ExpectFolderActions(false);
        ClickRow(ui->FoldersListView, 1);
        ClickRow(ui->ExtView, 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 1);
        // Opening the folder menu refills the "Selected" list and empties the files.
        QVERIFY(QMetaObject::invokeMethod(form.get(), "PopupMenu1Popup"));
        ExpectFolderActions(true);
        QCOMPARE(ui->ExtView->model()->rowCount(), 2);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);

        QVERIFY(QMetaObject::invokeMethod(form.get(), "PopupMenu2Popup"));
        QVERIFY(!ui->ShowInFolder2->isEnabled());
        QVERIFY(!ui->CopyPath2->isEnabled());
        ClickRow(ui->ExtView, 0);
        ClickRow(ui->ExtInstancesList, 0);
        QVERIFY(QMetaObject::invokeMethod(form.get(), "PopupMenu2Popup"));
        QVERIFY(ui->ShowInFolder2->isEnabled());
        QVERIFY(ui->CopyPath2->isEnabled());
    }

    void secondScan() {
        Scan(root);
        ClickRow(ui->FoldersListView, 0);
        ClickRow(ui->ExtView, 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 2);

        // The second scan frees the first one's buffers: nothing may still show them.
        Scan(Path("Docs"));
        QCOMPARE(Rows(ui->FoldersListView),
                 (TRows{QStringList{"234,000", Shown(Path("Docs/2010"))}}));
        QCOMPARE(ui->ExtView->model()->rowCount(), 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 0);
        QCOMPARE(ui->FileList->Tag(), nullptr);
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 1,234,000  [%1/]").arg(Shown(Path("Docs"))));
        QCOMPARE(Rows(ui->ExtRootView),
                 (TRows{{".doc", "1,200,000", "97%", "2"}, {".txt", "34,000", "2%", "1"}}));
        ClickRow(ui->ExtRootView, 0);
        QCOMPARE(Rows(ui->ExtInstancesList),
                 (TRows{{"1,000,000", "report.doc", ""}, {"200,000", "old.doc", "2010/"}}));
    }

    // A folder the scan cannot read keeps its row, size 0, and is marked
    // there; a warning beside the status bar names the count and reasons,
    // or the scanned folder itself. A readable tree shows no warning.
    void unreadableFoldersAreShown_data() {
        QTest::addColumn<QStringList>("locked");
        QTest::addColumn<QString>("warning");
        QTest::newRow("all readable") << QStringList{} << QString();
        QTest::newRow("two locked")
            << QStringList{"Zero", "Docs/2010"} << "2 folders could not be read:";
        QTest::newRow("the scanned folder") << QStringList{""} << "Cannot read the scanned folder";
    }

    void unreadableFoldersAreShown() {
        QFETCH(QStringList, locked);
        QFETCH(QString, warning);
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        {
            WithoutReadOverride noOverride;
            ui->DiskTreeView->SelectPath(root);
            for (const QString& rel : locked)
                QCOMPARE(::chmod((rel.isEmpty() ? root : Path(rel.toStdString())).c_str(), 0), 0);
            QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
            for (const QString& rel : locked)
                ::chmod((rel.isEmpty() ? root : Path(rel.toStdString())).c_str(), 0755);
        }
        QCOMPARE(ui->ScanWarning->isVisibleTo(form.get()), !warning.isEmpty());
        QVERIFY(ui->ScanWarning->toolTip().startsWith(warning));
        if (!warning.isEmpty()) QVERIFY(ui->ScanWarning->toolTip().contains(denied));
        // Words beside the icon say so when nothing at all could be read.
        QCOMPARE(ui->ScanWarning->text().isEmpty(), locked != QStringList{""});
        for (int r = 0; r < ui->FolderList->rowCount(); ++r) {
            const std::string path(ui->FolderList->PathAt(r));
            const bool isLocked = std::any_of(locked.begin(), locked.end(), [&](const QString& l) {
                return !l.isEmpty() && path == Path(l.toStdString());
            });
            const QModelIndex cell = ui->FolderList->index(r, TFolderListModel::colPath);
            QCOMPARE(!cell.data(Qt::DecorationRole).isNull(), isLocked);
            QCOMPARE(cell.data(Qt::ToolTipRole).toString().contains(denied), isLocked);
            if (isLocked)
                QCOMPARE(ui->FolderList->index(r, TFolderListModel::colSize).data().toString(),
                         QStringLiteral("0"));
        }
        // A scan that reads everything takes the warning away.
        if (!warning.isEmpty()) {
            QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
            QVERIFY(ui->ScanWarning->isHidden());
        }
    }

    // Memory that runs out inside a scan ends that scan: its results are
    // gone before the message shows, the window is usable and scans again.
    void outOfMemoryEndsTheScan_data() {
        QTest::addColumn<bool>("inPoll");
        QTest::newRow("entering a folder") << false;
        QTest::newRow("inside a large folder") << true;
    }

    void outOfMemoryEndsTheScan() {
        QFETCH(bool, inPoll);
        t->Dir("disk/data/Docs/boom");
        for (int i = 0; i < 3000; ++i)
            t->File("disk/data/Docs/boom/f" + std::to_string(i), 1);
        auto& engine = const_cast<TFolderAndExtInfo&>(form->Engine());
        if (inPoll) {
            // Only the folder of 3,000 files is large enough to be polled in.
            engine.OnPoll = [](TFolderAndExtInfo&, bool&) { throw std::bad_alloc(); };
        } else {
            const auto progress = engine.OnProgress;
            engine.OnProgress = [progress](TFolderAndExtInfo& sender, std::string_view path,
                                           bool& stop) {
                if (path.ends_with("/boom")) throw std::bad_alloc();
                progress(sender, path, stop);
            };
        }
        QString message;
        std::function<void()> closeBox = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                QTimer::singleShot(10, this, closeBox);
                return;
            }
            // Nothing of the failed scan is on show under the message.
            ExpectEmptyLists();
            message = box->text();
            box->accept();
        };
        QTimer::singleShot(0, this, closeBox);
        Scan(root);
        QCOMPARE(message, QStringLiteral("Out of memory."));
        ExpectEmptyLists();
        QCOMPARE(ui->ScanBtn->text(), QStringLiteral("Scan Folder"));
        QVERIFY(ui->Panel3->isEnabled());
        QVERIFY(!form->Engine().Busy());
        QCOMPARE(form->Engine().Folders.Count(), 0);

        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QCOMPARE(ui->FolderList->rowCount(), 7);
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 1,237,567  [%1/]").arg(Shown(root)));
    }

    void stopDuringScan() {
        t->Dir("disk/many");
        for (int i = 0; i < 300; ++i)
            t->Dir("disk/many/f" + std::to_string(i));
        t->File("disk/many/f7/x.txt", 10);
        Scan(root);
        QCOMPARE(ui->ExtRootView->model()->rowCount(), 6);

        // The click on "Stop" arrives from the event loop that the progress
        // routine runs, nested inside the scan.
        bool clicked = false;
        QTimer::singleShot(0, form.get(), [&] {
            QVERIFY(form->Engine().Busy());
            QCOMPARE(ui->ScanBtn->text(), QStringLiteral("Stop"));
            QVERIFY(ui->ScanBtn->isEnabled());
            QVERIFY(!ui->Panel3->isEnabled());
            QVERIFY(!ui->DiskTreeView->isEnabled());
            ExpectEmptyLists();
            QCOMPARE(ui->StatusPanels[1]->FullText(), QString());
            QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
            clicked = true;
        });
        Scan(t->Path("disk/many"));
        QVERIFY(clicked);
        QVERIFY(!form->Engine().Busy());
        ExpectEmptyLists();
        QCOMPARE(ui->StatusPanels[1]->FullText(), QStringLiteral("[interrupted]"));
        QCOMPARE(ui->ScanBtn->text(), QStringLiteral("Scan Folder"));
        QVERIFY(ui->Panel3->isEnabled());
        QVERIFY(ui->ScanBtn->isEnabled());
        // Panel 0 keeps the last folder that the scan entered.
        QVERIFY(ui->StatusPanels[0]->FullText().startsWith(Shown(t->Path("disk/many"))));

        // A new scan starts with the stop request cleared.
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QCOMPARE(ui->FoldersListView->model()->rowCount(), 300);
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 10  [%1/]").arg(Shown(t->Path("disk/many"))));
        QCOMPARE(Rows(ui->ExtRootView), (TRows{QStringList{".txt", "10", "100%", "1"}}));
    }

    // What the event pump inside a scan may call: another scan, a scan file's
    // opening and the actions that start or read a scan return at once, and
    // the running scan ends with its own results (ASan sees any record that
    // a nested scan would free under the walk).
    void nestedCallsLeaveTheScanAlone() {
        auto* counts = form->findChild<QLabel*>(QStringLiteral("ScanCounts"));
        QVERIFY(counts != nullptr);
        t->Dir("disk/many");
        for (int i = 0; i < 300; ++i)
            t->File("disk/many/f" + std::to_string(i) + ".txt", 10);
        t->Dir("disk/other");
        t->File("disk/other/x.bin", 5);
        const std::string file = t->Path("other.json");
        std::ofstream(file) << "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":1}]]\n";
        bool called = false;
        QTimer::singleShot(0, form.get(), [&] {
            QVERIFY(form->Engine().Busy());
            form->ScanPath(t->Path("disk/other"));
            QString error;
            QVERIFY(!form->OpenScanFile(file, &error));
            QCOMPARE(error, QStringLiteral("a scan is running"));
            for (const char* slot : {"RescanBtnClick", "RecolBtnClick", "LargestFiles1Click",
                                     "ShowTreemap1Click", "Copypath1Click"})
                QVERIFY(QMetaObject::invokeMethod(form.get(), slot));
            QVERIFY(form->Engine().Busy());
            QCOMPARE(ui->ScanBtn->text(), QStringLiteral("Stop"));
            // Nothing ended: no result line, no time of a scan.
            QCOMPARE(ui->StatusPanels[1]->FullText(), QString());
            QVERIFY2(!counts->text().contains(QStringLiteral(" after ")) &&
                         !counts->text().startsWith(QStringLiteral("Scanned")),
                     qPrintable(counts->text()));
            called = true;
        });
        Scan(t->Path("disk/many"));
        QVERIFY(called);
        QVERIFY(!form->Engine().Busy());
        QCOMPARE(form->Engine().RootPath(), t->Path("disk/many") + "/");
        QCOMPARE(form->Engine().TotalSize(), 3000);
        QCOMPARE(form->ScanFileShown(), std::string());
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 3,000  [%1/]").arg(Shown(t->Path("disk/many"))));
        QCOMPARE(Rows(ui->ExtRootView), (TRows{QStringList{".txt", "3,000", "100%", "300"}}));
    }

    // While a scan runs, the status bar's end counts what it has met and for
    // how long; afterwards it says how long the scan took, or that it stopped.
    void scanCounts() {
        auto* counts = form->findChild<QLabel*>(QStringLiteral("ScanCounts"));
        QVERIFY(counts != nullptr);
        t->Dir("disk/many");
        for (int i = 0; i < 300; ++i) {
            t->Dir("disk/many/f" + std::to_string(i));
            t->File("disk/many/f" + std::to_string(i) + "/x.txt", 1000);
        }
        const QRegularExpression running(QStringLiteral(
            "^([0-9,]+) folders, ([0-9,]+) files, ([0-9,]+) bytes, [0-9]+\\.[0-9] s$"));
        // Sampled from the event loop that the progress routine runs, nested
        // inside the scan: the last sample past the start. The first samples
        // take long, as a slow disk would, so that the counts' pace comes due
        // inside the scan.
        QString during;
        QTimer sampler;
        sampler.setInterval(1);
        int ticks = 0;
        connect(&sampler, &QTimer::timeout, form.get(), [&] {
            if (!form->Engine().Busy()) return;
            if (++ticks <= 30) QThread::msleep(15);
            const QRegularExpressionMatch m = running.match(counts->text());
            if (m.hasMatch() && m.captured(2) != QStringLiteral("0")) during = counts->text();
        });
        sampler.start();
        Scan(t->Path("disk/many"));
        sampler.stop();
        QVERIFY2(!during.isEmpty(), qPrintable(counts->text()));
        const QRegularExpressionMatch m = running.match(during);
        QVERIFY(m.captured(1).remove(QLatin1Char(',')).toInt() <= 301);
        QVERIFY(m.captured(2).remove(QLatin1Char(',')).toInt() <= 300);
        QCOMPARE(m.captured(3).remove(QLatin1Char(',')).toLongLong(),
                 1000 * m.captured(2).remove(QLatin1Char(',')).toLongLong());
        QVERIFY2(QRegularExpression(QStringLiteral("^Scanned in [0-9]+\\.[0-9] s$"))
                     .match(counts->text())
                     .hasMatch(),
                 qPrintable(counts->text()));

        QTimer::singleShot(0, form.get(), [&] { QTest::mouseClick(ui->ScanBtn, Qt::LeftButton); });
        Scan(t->Path("disk/many"));
        QVERIFY2(counts->text().startsWith(QStringLiteral("Stopped after ")),
                 qPrintable(counts->text()));
    }

    void closeDuringScan() {
        t->Dir("disk/many");
        for (int i = 0; i < 300; ++i)
            t->Dir("disk/many/f" + std::to_string(i));
        QTimer::singleShot(0, form.get(), [&] { QVERIFY(form->close()); });
        Scan(t->Path("disk/many"));
        QVERIFY(!form->isVisible());
        QCOMPARE(ui->StatusPanels[1]->FullText(), QStringLiteral("[interrupted]"));
        ExpectEmptyLists();
    }

    void f5RefreshesTheTree_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::newRow("F5") << Qt::KeyboardModifiers{};
        QTest::newRow("Shift+F5") << Qt::KeyboardModifiers{Qt::ShiftModifier};
        QTest::newRow("Ctrl+F5") << Qt::KeyboardModifiers{Qt::ControlModifier};
        QTest::newRow("Alt+F5") << Qt::KeyboardModifiers{Qt::AltModifier};
    }

    void f5RefreshesTheTree() {
        QFETCH(Qt::KeyboardModifiers, mods);
        ui->DiskTreeView->SelectPath(Path("Docs"));
        QTreeWidgetItem* data = ui->DiskTreeView->currentItem()->parent();
        const int before = data->childCount();
        // A folder made after its parent was read shows only after a refresh.
        t->Dir("disk/data/Later");
        QCOMPARE(data->childCount(), before);

        ui->DiskTreeView->setFocus();
        QTest::keyClick(ui->DiskTreeView, Qt::Key_F5, mods);
        QCOMPARE(ui->DiskTreeView->SelectedPath(), Path("Docs") + "/");
        QCOMPARE(ui->DiskTreeView->currentItem()->parent()->childCount(), before + 1);
        QVERIFY(ui->ScanBtn->isEnabled());

        // Any other key refreshes nothing.
        t->Dir("disk/data/Later2");
        QTest::keyClick(ui->DiskTreeView, Qt::Key_F6, mods);
        QCOMPARE(ui->DiskTreeView->currentItem()->parent()->childCount(), before + 1);
    }

    void busyCursorWhileTheTreeReads() {
        std::vector<std::pair<TDiskTreeViewEvent, bool>> seen;
        // Connected after the window, so it sees the cursor the window set.
        connect(ui->DiskTreeView, &TDiskTreeView::OnTreeEvent, this,
                [&](TDiskTreeView*, TDiskTreeViewEvent e) {
                    const QCursor* c = QGuiApplication::overrideCursor();
                    seen.emplace_back(e, c != nullptr && c->shape() == Qt::BusyCursor);
                });
        ui->DiskTreeView->SelectPath(Path("Docs/2010"));
        QVERIFY(!seen.empty());
        for (size_t i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].first, i % 2 == 0 ? dteBeginLoad : dteEndLoad);
            QCOMPARE(seen[i].second, seen[i].first == dteBeginLoad);
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void aboutForm() {
        TQuorvixAboutForm about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About Quorvix"));
        QVERIFY(!about.isVisible());
        form->SetAboutForm(&about);
        QTimer::singleShot(0, &about, [&] {
            QVERIFY(about.isVisible());
            QCOMPARE(about.size(), Scaled(QSize(314, 235)));
            about.accept();
        });
        QTest::mouseClick(ui->AboutText, Qt::LeftButton);
        QVERIFY(!about.isVisible());
        form->SetAboutForm(nullptr);
    }
};

QTEST_MAIN(TMainFormTest)
#include "MainForm_test.moc"
