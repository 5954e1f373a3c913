// The window of stored scans, offscreen, over a store of two scans of a
// tree made here (a folder grown, one added, one removed): opened from the
// main window with its key's action, it lists the scans newest first;
// "Open" shows a stored scan in the main window with the lists of the live
// scan; "Compare with ..." gives the exact growth, largest first, and a
// row activated (Enter, or a double-click) selects that folder in the
// folder list. A store
// that is not one is named with the reason in the window; none at all is
// an empty history.
#include "../core/TempTree.h"
#include "MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "store/StoredScanMaker.h"
#include "ui/HistoryForm.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <memory>
#include <string>

namespace {

// The folder list as text: every row's path and size columns, in order.
QString FolderListText(const TMainFormParts& ui) {
    QString r;
    const QAbstractItemModel* m = ui.FolderList;
    for (int row = 0; row < m->rowCount(); ++row) {
        for (int c = 0; c < m->columnCount(); ++c)
            r += m->index(row, c).data().toString() + '|';
        r += '\n';
    }
    return r;
}

} // namespace

class THistoryFormTest : public QObject, public TMainFormFixture {
    Q_OBJECT

    THistoryForm* History() const { return form->findChild<THistoryForm*>("HistoryForm"); }
    QTreeWidget* List(const char* name) const { return History()->findChild<QTreeWidget*>(name); }
    QPushButton* Button(const char* name) const { return History()->findChild<QPushButton*>(name); }

    void Store(int64_t started) {
        TFolderAndExtInfo info;
        TStoredScanMaker maker(root);
        info.Observer = maker.Observer();
        QVERIFY(info.Scan(root));
        info.Observer = nullptr;
        TScanStore::Open(TScanStore::DefaultLocation())
            ->Store(maker.Make(info, started, started + 1));
    }

    void ClickItem(QTreeWidget* list, int row, Qt::KeyboardModifiers mods = {}) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods,
                          list->visualItemRect(item).center());
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(t->Path("data")));
        t->Dir("disk");
        root = t->Path("disk");
        t->Dir("disk/grows");
        t->File("disk/grows/a.log", 1000);
        t->Dir("disk/goes");
        t->File("disk/goes/b.dat", 400);
        t->Dir("disk/stays");
        t->File("disk/stays/c.txt", 300);
        Store(1'700'000'000);
        t->File("disk/grows/more.log", 2500);
        t->Dir("disk/comes");
        t->File("disk/comes/d.dat", 700);
        QCOMPARE(std::system(("rm -r '" + t->Path("disk/goes") + "'").c_str()), 0);
        Store(1'700'086'400);
        MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() {
        DropForm();
        qunsetenv("XDG_DATA_HOME");
    }

    void OpensStoredScansAsTheLiveScan() {
        ui->DiskTreeView->SelectPath(root);
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        const QString live = FolderListText(*ui);
        QVERIFY(live.contains("comes"));

        form->findChild<QAction*>("ShowHistory1")->trigger();
        QTRY_VERIFY(History()->isVisible());
        QTreeWidget* scans = List("ScanList");
        QCOMPARE(scans->topLevelItemCount(), 2);
        QCOMPARE(scans->topLevelItem(0)->text(0), QStringLiteral("2"));
        QCOMPARE(scans->topLevelItem(1)->text(0), QStringLiteral("1"));
        QCOMPARE(scans->topLevelItem(0)->text(3), QString::fromStdString(root));
        QCOMPARE(scans->topLevelItem(0)->text(4), QStringLiteral("4,500"));

        ClickItem(scans, 1);
        QTest::mouseClick(Button("OpenBtn"), Qt::LeftButton);
        QTRY_VERIFY(!form->Engine().Busy());
        const QString then = FolderListText(*ui);
        QVERIFY(then.contains("goes"));
        QVERIFY(!then.contains("comes"));
        QVERIFY(ui->StatusPanels[0]->FullText().contains("stored scan 1"));

        ClickItem(scans, 0);
        QTest::mouseClick(Button("OpenBtn"), Qt::LeftButton);
        QTRY_VERIFY(!form->Engine().Busy());
        QCOMPARE(FolderListText(*ui), live);
        QCOMPARE(form->Engine().TotalSize(), 4500);
    }

    void ComparesTwoScansAndSelectsAFolder() {
        form->findChild<QAction*>("ShowHistory1")->trigger();
        QTreeWidget* scans = List("ScanList");
        QVERIFY(!Button("CompareBtn")->isEnabled());
        ClickItem(scans, 0);
        ClickItem(scans, 1, Qt::ControlModifier);
        QVERIFY(Button("CompareBtn")->isEnabled());
        QTest::mouseClick(Button("CompareBtn"), Qt::LeftButton);
        QTreeWidget* growth = List("GrowthList");
        const struct {
            const char* Folder;
            const char *Then, *Now, *Change;
        } rows[] = {
            {"grows", "1,000", "3,500", "+2,500"},
            {"comes", "0", "700", "+700"},
            {"goes", "400", "0", "-400"},
        };
        QCOMPARE(growth->topLevelItemCount(), 3);
        for (int r = 0; r < 3; ++r) {
            const QTreeWidgetItem* item = growth->topLevelItem(r);
            QCOMPARE(item->text(0), QString::fromStdString(root + "/" + rows[r].Folder));
            QCOMPARE(item->text(1), QString::fromLatin1(rows[r].Then));
            QCOMPARE(item->text(2), QString::fromLatin1(rows[r].Now));
            QCOMPARE(item->text(3), QString::fromLatin1(rows[r].Change));
        }

        // The folder of a row, in the main window showing the newer scan.
        ui->DiskTreeView->SelectPath(root);
        QTest::mouseClick(ui->ScanBtn, Qt::LeftButton);
        QSignalSpy activated(History(), &THistoryForm::FolderActivated);
        ClickItem(growth, 0);
        QTest::keyClick(growth, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toByteArray(), QByteArray::fromStdString(Path("grows")));
        const QModelIndex current = ui->FoldersListView->currentIndex();
        QVERIFY(current.isValid());
        QCOMPARE(ui->FolderList->PathAt(current.row()), Path("grows"));
    }

    void NamesAStoreThatIsNotOne() {
        std::ofstream(t->Path("notes.sqlite")) << "my notes\n";
        form->findChild<QAction*>("ShowHistory1")->trigger();
        QCOMPARE(List("ScanList")->topLevelItemCount(), 2);
        auto* edit = History()->findChild<QLineEdit*>("StoreEdit");
        edit->setText(QString::fromStdString(t->Path("notes.sqlite")));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(List("ScanList")->topLevelItemCount(), 0);
        const QString message = History()->findChild<QLabel*>("MessageLabel")->text();
        QVERIFY2(message.startsWith(
                     QString::fromStdString(t->Path("notes.sqlite") + ": not a Quorvix store")),
                 qPrintable(message));

        // No store yet: nothing to list, and no fault.
        edit->clear();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(t->Path("elsewhere")));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(List("ScanList")->topLevelItemCount(), 0);
        QCOMPARE(History()->findChild<QLabel*>("MessageLabel")->text(),
                 QStringLiteral("No scans are stored yet."));
        QVERIFY(!QFile::exists(QString::fromStdString(t->Path("elsewhere"))));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    THistoryFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HistoryForm_test.moc"
