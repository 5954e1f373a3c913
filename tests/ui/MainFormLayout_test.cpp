// The main window's layout as the window's size and the font change,
// offscreen: which pane takes the width and height beyond the window's
// layout, that the window fits its screen (an 800 x 600 one too, see
// CMakeLists.txt), that no pane lies over another at the smallest size, and
// that no column cuts its title or a size, count or rate under a larger scale.
#include "../core/TempTree.h"
#include "MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/FormPieces.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

class TMainFormLayoutTest : public QObject, public TMainFormFixture {
    Q_OBJECT

    QWidget* Left() const { return ui->Splitter1->widget(0); }
    QWidget* Middle() const { return ui->Splitter2->widget(0); }
    QWidget* Right() const { return ui->Splitter2->widget(1); }

    // What the widest cell of column c asks its delegate for, as the view
    // asks it when it sizes a column to its contents.
    static int WidestCell(const QAbstractItemView* view, int c) {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.widget = view;
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        option.decorationSize = QSize(icon, icon);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        int widest = 0;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex index = view->model()->index(r, c);
            widest = std::max(widest,
                              view->itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        return widest;
    }

    QRect Box(const QWidget* w) const {
        return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size());
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        t->Dir("disk");
        root = t->Path("disk/data");
        t->Dir("disk/data");
        t->Dir("disk/data/images");
        // The widest texts a size, a rate and a count column meet on a disk.
        t->File("disk/data/images/disk.img", 107'374'182'400);
        for (int i = 0; i < 12; ++i)
            t->File("disk/data/images/part" + std::to_string(i) + ".img", 1);
        MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() { DropForm(); }

    void extraWidthGoesToTheRightColumn_data() {
        QTest::addColumn<int>("extra");
        QTest::newRow("a little") << 40;
        QTest::newRow("much") << 500;
    }

    // The tree and the folder list keep their widths; the right column
    // takes all the rest, and gives it back. (On a small screen the window
    // opens narrower than its layout, and widening it first gives the other
    // columns back their widths: start wide enough.)
    void extraWidthGoesToTheRightColumn() {
        QFETCH(int, extra);
        form->resize(std::max(form->width(), ScaledX(809) + 100), form->height());
        QTRY_VERIFY(Middle()->width() == ScaledX(353));
        const QSize start = form->size();
        const int left = Left()->width();
        const int middle = Middle()->width();
        const int right = Right()->width();
        form->resize(start.width() + extra, start.height());
        QTRY_COMPARE(Right()->width(), right + extra);
        QCOMPARE(Left()->width(), left);
        QCOMPARE(Middle()->width(), middle);
        form->resize(start);
        QTRY_COMPARE(Right()->width(), right);
        QCOMPARE(Middle()->width(), middle);
    }

    void extraHeightGoesToTheTabPages_data() {
        QTest::addColumn<int>("extra");
        QTest::newRow("a little") << 30;
        QTest::newRow("much") << 300;
    }

    // The tab pages take the height; the file list keeps its own.
    void extraHeightGoesToTheTabPages() {
        QFETCH(int, extra);
        const QSize start = form->size();
        const int files = ui->ExtFileListPanel->height();
        const int tabs = ui->ExtPageControl->height();
        form->resize(start.width(), start.height() + extra);
        QTRY_COMPARE(ui->ExtPageControl->height(), tabs + extra);
        QCOMPARE(ui->ExtFileListPanel->height(), files);
        form->resize(start);
        QTRY_COMPARE(ui->ExtPageControl->height(), tabs);
        QCOMPARE(ui->ExtFileListPanel->height(), files);
    }

    // Opened on the screen's available area, and small enough for an
    // 800 x 600 screen at the default font.
    void fitsTheScreen() {
        const QRect area = form->screen()->availableGeometry();
        QVERIFY2(area.contains(form->frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(form->frameGeometry().width())
                                .arg(form->frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        const QSize frame = form->frameGeometry().size() - form->size();
        const QSize least = form->minimumSizeHint().expandedTo(form->minimumSize()) + frame;
        QVERIFY(least.width() <= area.width() && least.height() <= area.height());
        if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") &&
            qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
            QVERIFY2(least.width() <= 800 && least.height() <= 600,
                     qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
    }

    // At the smallest size the three columns lie side by side inside the
    // window, and each button inside its column.
    void smallestSizeOverlapsNothing() {
        form->resize(1, 1);
        QTRY_COMPARE(form->size(), form->minimumSize().expandedTo(form->minimumSizeHint()));
        QApplication::processEvents();
        const std::vector<QWidget*> columns{Left(), Middle(), Right()};
        for (size_t i = 0; i < columns.size(); ++i) {
            QVERIFY(form->rect().contains(Box(columns[i])));
            for (size_t j = i + 1; j < columns.size(); ++j)
                QVERIFY(!Box(columns[i]).intersects(Box(columns[j])));
        }
        QVERIFY(Box(Left()).contains(Box(ui->ScanBtn)));
        QVERIFY(Box(Middle()).contains(Box(ui->RescanBtn)));
        QVERIFY(Box(Middle()).contains(Box(ui->ShowInExpBtn)));
        QVERIFY(!Box(ui->RescanBtn).intersects(Box(ui->ShowInExpBtn)));
        // Narrower buttons, but each with its whole caption.
        for (const QPushButton* b : {ui->ScanBtn, ui->RescanBtn, ui->ShowInExpBtn}) {
            QVERIFY(b->parentWidget()->rect().contains(b->geometry()));
            QVERIFY(b->width() >= b->sizeHint().width());
        }
    }

    // The file list is a table view drawn and driven as the tree views
    // beside it: rows of their height, whole rows selected, keys by rows; a
    // new list opens at its top with nothing selected.
    void fileListAsTheOtherLists() {
        ui->DiskTreeView->SelectPath(root);
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QTRY_VERIFY(!form->Engine().Busy());
        ClickRow(ui->FoldersListView, 0);
        ClickRow(ui->ExtView, 0);
        QTableView* files = ui->ExtInstancesList;
        QCOMPARE(files->model()->rowCount(), 13);
        const QModelIndex folder = ui->FoldersListView->model()->index(0, 0);
        QCOMPARE(files->rowHeight(0), ui->FoldersListView->visualRect(folder).height());
        QCOMPARE(ColumnHeader(files)->height(), ui->FoldersListView->header()->height());

        ClickRow(files, 2);
        QCOMPARE(files->selectionModel()->selectedRows(),
                 QModelIndexList{files->model()->index(2, 0)});
        QCOMPARE(files->selectionModel()->selectedIndexes().size(), 3);
        files->setFocus();
        QTest::keyClick(files, Qt::Key_End);
        QCOMPARE(files->currentIndex(), files->model()->index(12, 0));
        QVERIFY(files->verticalScrollBar()->value() > 0);
        // The last row in sight, and the first row in sight on the top edge,
        // as in a tree view.
        const QRect last = files->visualRect(files->currentIndex());
        QVERIFY(last.bottom() < files->viewport()->height());
        QCOMPARE(files->rowViewportPosition(files->verticalScrollBar()->value()), 0);
        QTest::keyClick(files, Qt::Key_Right);
        QCOMPARE(files->currentIndex().column(), 0);
        QTest::keyClick(files, Qt::Key_Home);
        QCOMPARE(files->currentIndex(), files->model()->index(0, 0));
        QCOMPARE(files->verticalScrollBar()->value(), 0);

        QTest::keyClick(files, Qt::Key_End);
        QVERIFY(files->verticalScrollBar()->value() > 0);
        ui->ExtPageControl->setCurrentIndex(TMainForm::RootPage);
        ClickRow(ui->ExtRootView, 0);
        QCOMPARE(files->model()->rowCount(), 13);
        QCOMPARE(files->verticalScrollBar()->value(), 0);
        QVERIFY(!files->selectionModel()->hasSelection());
    }

    // At the window's opening size no title is cut, nor a size, rate or
    // count; names and paths may be as long as they like.
    void noCutColumnText() {
        ui->DiskTreeView->SelectPath(root);
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QTRY_VERIFY(!form->Engine().Busy());
        ClickRow(ui->FoldersListView, 0);
        ClickRow(ui->ExtView, 0);
        QCOMPARE(ui->ExtInstancesList->model()->rowCount(), 13);
        const std::vector<std::pair<QAbstractItemView*, std::vector<int>>> lists{
            {ui->FoldersListView, {0}},
            {ui->ExtView, {0, 1, 2, 3}},
            {ui->ExtRootView, {0, 1, 2, 3}},
            {ui->ExtInstancesList, {0}},
        };
        for (const auto& [view, columns] : lists) {
            for (int c : columns) {
                const QString what = view->objectName() + QStringLiteral(" column %1").arg(c);
                const QHeaderView* header = ColumnHeader(view);
                QVERIFY2(header->sectionSizeHint(c) <= header->sectionSize(c),
                         qPrintable(what + QStringLiteral(" title")));
                QVERIFY2(WidestCell(view, c) <= header->sectionSize(c),
                         qPrintable(what + QStringLiteral(" cells")));
            }
        }
        // The whole extension list in sight, without scrolling, and the file
        // list's sizes.
        QVERIFY2(ui->ExtView->header()->length() <= ui->ExtView->viewport()->width(),
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(ui->ExtView->header()->length())
                                .arg(ui->ExtView->viewport()->width())));
        QVERIFY(ui->ExtInstancesList->columnWidth(0) <= ui->ExtInstancesList->viewport()->width());
        // The scan's total in the status bar, whatever the path beside it.
        QVERIFY2(ui->StatusPanels[1]->text().startsWith(QStringLiteral(" 107,374,182,412  [")),
                 qPrintable(ui->StatusPanels[1]->text()));
        // The widest of them are there.
        QCOMPARE(ui->FoldersListView->model()->index(0, 0).data().toString(),
                 QStringLiteral("107,374,182,412"));
        QCOMPARE(ui->ExtView->model()->index(0, 2).data().toString(), QStringLiteral("100%"));
    }
};

QTEST_MAIN(TMainFormLayoutTest)
#include "MainFormLayout_test.moc"
