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
#include "TestPostgres.h"
#include "MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "store/StoredScanMaker.h"
#include "ui/HistoryForm.h"
#include "ui/MainForm.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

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

    void Store(int64_t started, const std::string& folder = {}, const std::string& where = {}) {
        const std::string scanned = folder.empty() ? root : folder;
        TFolderAndExtInfo info;
        TStoredScanMaker maker(scanned);
        info.Observer = maker.Observer();
        QVERIFY(info.Scan(scanned));
        info.Observer = nullptr;
        TScanStore::Open(where.empty() ? TScanStore::DefaultLocation() : where)
            ->Store(maker.Make(info, started, started + 1));
    }

    QScatterSeries* ChartPoints() const {
        auto* view = History()->findChild<QChartView*>("HistoryChart");
        for (QAbstractSeries* series : view->chart()->series())
            if (auto* scatter = qobject_cast<QScatterSeries*>(series)) return scatter;
        return nullptr;
    }
    // The folder list's row of the folder named name, or -1.
    int FolderRow(const QString& name) const {
        const QAbstractItemModel* m = ui->FoldersListView->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, 1).data().toString().endsWith(name)) return row;
        return -1;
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
        // Only the two scans above, but where a test turns it on again.
        form->findChild<QAction*>("KeepScans1")->setChecked(false);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() {
        DropForm();
        qputenv("XDG_DATA_HOME", (TestSettingsDir().path() + "/data").toLocal8Bit());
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
        const QString made =
            QDateTime::fromSecsSinceEpoch(1'700'000'000).toString("yyyy-MM-dd hh:mm:ss");
        QCOMPARE(ui->StatusPanels[0]->FullText(),
                 QString::fromStdString("Stored scan 1 of " + ThisHostName() + ", made ") + made +
                     QString::fromStdString(": " + root));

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

    // On by default: a scan of a folder here is stored after it, and only
    // the newest ScansKept of that folder stay, those of another untouched;
    // the store is made private. Off: nothing is written, no file made.
    void KeepsScansOfAFolderWhenOn() {
        ClearWindowSettings();
        QVERIFY(TWindowSettings::KeepScans());
        for (int i = 2; i < TMainForm::ScansKept; ++i)
            Store(1'700'100'000 + i);
        t->Dir("other");
        Store(1'700'000'000, t->Path("other"));
        auto* keep = form->findChild<QAction*>("KeepScans1");
        keep->setChecked(true);
        QSignalSpy kept(form.get(), &TMainForm::ScanKept);
        form->ScanPath(root + "/");
        QVERIFY(kept.wait(20000));
        QCOMPARE(kept.at(0).at(0).toString(), QString());

        const auto store = TScanStore::Open(TScanStore::DefaultLocation());
        const auto scans = store->History(root);
        QCOMPARE(static_cast<int>(scans.size()), TMainForm::ScansKept);
        QVERIFY(scans[0].Started > 1'700'200'000);
        QCOMPARE(scans[0].Total, 4500);
        QVERIFY(!scans[0].DiskUsage);
        QCOMPARE(store->ScanFile(scans[0].Id).empty(), false);
        // The oldest of root's went; the other folder's scan stays.
        QCOMPARE(scans.back().Started, 1'700'086'400);
        QCOMPARE(store->History(t->Path("other")).size(), size_t(1));
        struct stat st {};
        QCOMPARE(::stat(TScanStore::DefaultLocation().c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        // A scan file shown is no scan of a folder here.
        QVERIFY(History()->OpenScan(scans[0].Id));
        QTRY_VERIFY(!form->Engine().Busy());
        QCOMPARE(kept.count(), 1);

        keep->trigger();
        QVERIFY(!TWindowSettings::KeepScans());
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(t->Path("elsewhere")));
        form->ScanPath(root);
        QCoreApplication::processEvents();
        QCOMPARE(kept.count(), 1);
        QVERIFY(!QFile::exists(QString::fromStdString(t->Path("elsewhere"))));
    }

    // One point per stored scan of the folder shown, at its time and total,
    // in time order; another folder's scans are not drawn. Pointing at a
    // point tells its scan, a click opens it.
    void ChartsTheFolderAndOpensAPointClicked() {
        t->Dir("other");
        Store(1'700'050'000, t->Path("other"));
        form->ScanPath(root);
        form->findChild<QAction*>("ShowHistory1")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(History()));
        QCOMPARE(List("ScanList")->topLevelItemCount(), 2);
        auto* view = History()->findChild<QChartView*>("HistoryChart");
        QScatterSeries* points = nullptr;
        for (QAbstractSeries* series : view->chart()->series())
            if (auto* scatter = qobject_cast<QScatterSeries*>(series)) points = scatter;
        QVERIFY(points);
        QCOMPARE(points->points(),
                 (QList<QPointF>{{1'700'000'000'000.0, 1700.0}, {1'700'086'400'000.0, 4500.0}}));

        const QPointF scene =
            view->chart()->mapToScene(view->chart()->mapToPosition(points->at(0), points));
        const QPoint at = view->mapFromScene(scene);
        // The pointer comes to the point from beside it, as a hand moves
        // (QTest's move only sets the cursor, which offscreen has none of).
        for (const QPoint p : {at + QPoint(40, 40), at}) {
            QMouseEvent move(QEvent::MouseMove, p, view->viewport()->mapToGlobal(p), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
        }
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(),
                 "Scan 1 of " +
                     QDateTime::fromSecsSinceEpoch(1'700'000'000).toString("yyyy-MM-dd hh:mm:ss") +
                     ": 1,700 bytes");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!form->Engine().Busy());
        QVERIFY(ui->StatusPanels[0]->FullText().startsWith("Stored scan 1 of "));
        QVERIFY(FolderListText(*ui).contains("goes"));
    }

    // The chart draws the folder selected in the folder list: its size in
    // each stored scan that has it, and the scanned folder's total again
    // once none is selected.
    void ChartsTheFolderSelectedInTheFolderList() {
        form->ScanPath(root);
        QTRY_VERIFY(!form->Engine().Busy());
        QVERIFY(FolderRow("grows") >= 0);
        ClickRow(ui->FoldersListView, FolderRow("grows"));
        form->findChild<QAction*>("ShowHistory1")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(History()));
        QVERIFY(ChartPoints());
        QCOMPARE(ChartPoints()->points(),
                 (QList<QPointF>{{1'700'000'000'000.0, 1000.0}, {1'700'086'400'000.0, 3500.0}}));
        auto* view = History()->findChild<QChartView*>("HistoryChart");
        QCOMPARE(view->chart()->title(), QString::fromStdString(root + "/grows"));
        // Made between the scans: only the later one has it.
        ClickRow(ui->FoldersListView, FolderRow("comes"));
        QTRY_COMPARE(ChartPoints()->points(), (QList<QPointF>{{1'700'086'400'000.0, 700.0}}));
        ui->FoldersListView->clearSelection();
        QTRY_COMPARE(ChartPoints()->points(),
                     (QList<QPointF>{{1'700'000'000'000.0, 1700.0}, {1'700'086'400'000.0, 4500.0}}));
        QCOMPARE(view->chart()->title(), QString::fromStdString(root));
    }

    // A store is shown with its password masked, whichever way the URI
    // gives it; a file name is no URI and is shown as it is.
    void MasksThePasswordOfAUri() {
        form->findChild<QAction*>("ShowHistory1")->trigger();
        auto* edit = History()->findChild<QLineEdit*>("StoreEdit");
        const struct {
            const char *Given, *Shown;
        } cases[] = {
            {"postgresql://reader:secret@db.example/scans",
             "postgresql://reader:***@db.example/scans"},
            {"postgres://reader@db.example/scans?sslmode=require&password=secret",
             "postgres://reader@db.example/scans?sslmode=require&password=***"},
            {"postgresql://db.example/scans", "postgresql://db.example/scans"},
            {"/srv/a:secret@b.sqlite", "/srv/a:secret@b.sqlite"},
        };
        for (const auto& c : cases) {
            History()->SetStore(c.Given);
            QCOMPARE(edit->text(), QString::fromLatin1(c.Shown));
        }
    }

    // A PostgreSQL catalogue of a real server, typed in with its password:
    // its scans are listed, the password is shown nowhere and kept out of
    // the settings; the window opened again reads the catalogue with the
    // password from libpq's own PGPASSWORD.
    void ReadsAPostgresCatalogue() {
        if (!TestPostgres::Installed()) QSKIP("initdb and pg_ctl are not installed");
        TestPostgres& pg = TestPostgres::Get();
        const std::string db = pg.NewDatabase("reader", "secret");
        const std::string uri = "postgresql://reader:secret@/" + db + "?host=" + pg.SocketFolder();
        Store(1'700'000'000, {}, uri);
        form->findChild<QAction*>("ShowHistory1")->trigger();
        auto* edit = History()->findChild<QLineEdit*>("StoreEdit");
        edit->setText(QString::fromStdString(uri));
        QTest::keyClick(edit, Qt::Key_Return);
        const auto* label = History()->findChild<QLabel*>("MessageLabel");
        QVERIFY2(label->text().isEmpty(), qPrintable(label->text()));
        QCOMPARE(List("ScanList")->topLevelItemCount(), 1);
        QCOMPARE(edit->text(), QString::fromStdString("postgresql://reader:***@/" + db +
                                                      "?host=" + pg.SocketFolder()));
        QCOMPARE(TWindowSettings::HistoryStore(),
                 "postgresql://reader:@/" + db + "?host=" + pg.SocketFolder());
        QSettings settings(QStringLiteral("quorvix"), QStringLiteral("quorvix"));
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret"));
        // Opening the scan needs the password too.
        ClickItem(List("ScanList"), 0);
        QTest::mouseClick(Button("OpenBtn"), Qt::LeftButton);
        QTRY_VERIFY(!form->Engine().Busy());
        QCOMPARE(form->Engine().TotalSize(), 4500);

        ui.reset();
        form.reset();
        qputenv("PGPASSWORD", "secret");
        MakeForm(false);
        form->findChild<QAction*>("ShowHistory1")->trigger();
        qunsetenv("PGPASSWORD");
        QCOMPARE(List("ScanList")->topLevelItemCount(), 1);
        QVERIFY(!History()->findChild<QLineEdit*>("StoreEdit")->text().contains("secret"));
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
        // Nor once the chart follows a folder selected meanwhile.
        form->ScanPath(root);
        QTRY_VERIFY(!form->Engine().Busy());
        ClickRow(ui->FoldersListView, FolderRow("grows"));
        QTest::qWait(400);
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
