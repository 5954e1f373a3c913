// The window's start with a folder from the command line, offscreen: the
// folder is selected in the tree and scanned at once, or named in a message
// while nothing else changes. The tree's one drive is a temporary folder,
// named in a mount table of the test.
#include "../core/TempTree.h"
#include "../ui/MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileOutput.h"
#include "scanfile/ScanFileRecorder.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)

class TMainFormStartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> t;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TMainFormParts> ui;

    // The text of the message box that action shows, closed at once; empty
    // when it shows none.
    static QString MessageOf(const std::function<void()>& action) {
        QString text;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->done(0);
            }
        });
        timer.start();
        action();
        return text;
    }

    // A scan of folder written as a scan file, as quorvix-scan -o writes it;
    // the rows of its folder list, for comparing.
    static QStringList WriteScan(const std::string& folder, const std::string& file) {
        TFolderAndExtInfo live;
        TScanFileOutput output;
        if (!output.Open(file)) return {};
        TScanFileRecorder recorder(output, folder, 1700000000);
        live.Observer = &recorder;
        if (!live.Scan(folder) || !recorder.Finish()) return {};
        QStringList rows;
        for (int32_t i = 0; i < live.Folders.Count(); ++i)
            rows << QString::fromStdString(live.Folders.Items[i].Path.Str()) +
                        QString::number(live.Folders.Items[i].Size);
        return rows;
    }

    QStringList Rows() const {
        QStringList rows;
        for (int32_t i = 0; i < form->Engine().Folders.Count(); ++i)
            rows << QString::fromStdString(form->Engine().Folders.Items[i].Path.Str()) +
                        QString::number(form->Engine().Folders.Items[i].Size);
        return rows;
    }

    static void ClickRow(QTreeView* view, int row) {
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        t->Dir("disk");
        t->Dir("disk/data");
        t->File("disk/data/a.txt", 100);
        t->Dir("disk/data/sub");
        t->File("disk/data/sub/b.bin", 20);
        t->Dir("disk/odd\xff"
               "name");
        t->File("disk/odd\xff"
                "name/c",
                3);
        t->File("disk/file.txt", 1);
        t->Link("data", "disk/link");
        t->Dir("outside");
        form = MakeMainForm(*t);
        ui = std::make_unique<TMainFormParts>(form.get());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        // Out of the folder that a relative case entered, before it goes.
        QCOMPARE(::chdir("/"), 0);
        ui.reset();
        form.reset();
        t.reset();
    }

    void opensAFolder_data() {
        QTest::addColumn<std::string>("given");   // relative to the test's root
        QTest::addColumn<std::string>("scanned"); // the same; empty for none
        QTest::addColumn<QString>("message");     // a part of it; empty for none
        QTest::newRow("folder") << std::string("disk/data") << std::string("disk/data")
                                << QString();
        QTest::newRow("trailing separator")
            << std::string("disk/data/") << std::string("disk/data") << QString();
        QTest::newRow("relative") << std::string("@disk/data") << std::string("disk/data")
                                  << QString();
        QTest::newRow("through a link")
            << std::string("disk/link") << std::string("disk/data") << QString();
        QTest::newRow("name not valid UTF-8") << std::string("disk/odd\xff"
                                                             "name")
                                              << std::string("disk/odd\xff"
                                                             "name")
                                              << QString();
        QTest::newRow("missing") << std::string("disk/missing") << std::string()
                                 << QStringLiteral("No such file or directory");
        QTest::newRow("a file") << std::string("disk/file.txt") << std::string()
                                << QStringLiteral("not a folder, nor a scan file (");
        QTest::newRow("empty") << std::string("@") << std::string()
                               << QStringLiteral("No such file or directory");
        QTest::newRow("not in the tree")
            << std::string("outside") << std::string() << QStringLiteral("not in the folder tree");
    }

    void opensAFolder() {
        QFETCH(std::string, given);
        QFETCH(std::string, scanned);
        QFETCH(QString, message);
        // "@" marks a path given relative to the current folder.
        std::string path = t->Path(given);
        if (given.starts_with('@')) {
            QCOMPARE(::chdir(t->Root().c_str()), 0);
            path = given.substr(1);
        }
        const std::string before = ui->DiskTreeView->SelectedPath();
        const QString shown = MessageOf([&] { form->OpenFolderAtStart(path); });
        if (scanned.empty()) {
            QVERIFY2(shown.contains(message), qPrintable(shown));
            if (!path.empty() && given != "disk/missing")
                QVERIFY2(shown.contains(QString::fromStdString(path)), qPrintable(shown));
            QCOMPARE(form->Engine().RootPath(), std::string());
            QCOMPARE(ui->FoldersListView->model()->rowCount(), 0);
            if (given != "outside") QCOMPARE(ui->DiskTreeView->SelectedPath(), before);
        } else {
            QCOMPARE(shown, QString());
            QCOMPARE(ui->DiskTreeView->SelectedPath(), t->Path(scanned) + "/");
            QCOMPARE(form->Engine().RootPath(), t->Path(scanned) + "/");
            QVERIFY(form->Engine().TotalSize() > 0);
            QCOMPARE(ui->ScanBtn->text(), QStringLiteral("Scan Folder"));
        }
    }

    // A scan file given for the folder, or to OpenScanFile: the lists are
    // those of the folder scanned here, and the status bar names the file,
    // the scan's root and its date.
    void opensAScanFile_data() {
        QTest::addColumn<bool>("asFolder");
        QTest::addColumn<std::string>("name");
        QTest::newRow("given for the folder") << true << std::string("scan.json");
        QTest::newRow("opened") << false << std::string("scan.json.zst");
    }

    void opensAScanFile() {
        QFETCH(bool, asFolder);
        QFETCH(std::string, name);
        const std::string file = t->Path(name);
        const QStringList expected = WriteScan(t->Path("disk"), file);
        QVERIFY(!expected.isEmpty());
        const QString shown = MessageOf([&] {
            if (asFolder)
                form->OpenFolderAtStart(file);
            else
                QVERIFY(form->OpenScanFile(file));
        });
        QCOMPARE(shown, QString());
        QCOMPARE(Rows(), expected);
        QCOMPARE(ui->FoldersListView->model()->rowCount(), expected.size());
        QVERIFY(ui->ExtRootView->model()->rowCount() > 0);
        QCOMPARE(form->ScanFileShown(), file);
        QCOMPARE(ui->StatusPanels[1]->FullText(),
                 QStringLiteral(" 124  [%1/]").arg(QString::fromStdString(t->Path("disk"))));
        const QString status = ui->StatusPanels[0]->FullText();
        QVERIFY2(status.contains(QString::fromStdString(file)), qPrintable(status));
        QVERIFY2(status.contains(QString::fromStdString(t->Path("disk"))), qPrintable(status));
        QVERIFY2(status.contains(QDateTime::fromSecsSinceEpoch(1700000000)
                                     .toString(QStringLiteral("yyyy-MM-dd hh:mm"))),
                 qPrintable(status));

        // A folder that exists here opens as after a scan here.
        QStringList opened;
        ui->FileManager->Opener = [&opened](const QUrl& url) { opened << url.toLocalFile(); };
        const int data = static_cast<int>(expected.indexOf(
            QString::fromStdString(t->Path("disk/data")) + QStringLiteral("120")));
        QVERIFY(data >= 0);
        ClickRow(ui->FoldersListView, data);
        QCOMPARE(MessageOf([&] { ui->ShowInExpBtn->click(); }), QString());
        QCOMPARE(opened, QStringList{QString::fromStdString(t->Path("disk/data"))});

        // A scan here afterwards is no longer the file's.
        form->OpenFolderAtStart(t->Path("disk/data"));
        QCOMPARE(form->ScanFileShown(), std::string());
        QCOMPARE(form->Engine().RootPath(), t->Path("disk/data") + "/");
    }

    // The paths of a scan made elsewhere: the actions that need them say
    // where the scan came from instead of doing nothing.
    void scanFromElsewhere() {
        const std::string file = t->Path("elsewhere.json");
        std::ofstream(file) << "[1,2,{\"progname\":\"ncdu\",\"timestamp\":1700000000},\n"
                               "[{\"name\":\"/no/such/server/srv\"},\n"
                               "[{\"name\":\"share\"},{\"name\":\"a.iso\",\"asize\":5000}],\n"
                               "{\"name\":\"b.txt\",\"asize\":7}]]\n";
        QStringList opened;
        ui->FileManager->Opener = [&opened](const QUrl& url) { opened << url.toLocalFile(); };
        QVERIFY(form->OpenScanFile(file));
        QCOMPARE(form->Engine().TotalSize(), 5007);
        QCOMPARE(ui->FoldersListView->model()->rowCount(), 1);
        ClickRow(ui->FoldersListView, 0);
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->ShowInExpBtn),
                                        static_cast<QAbstractButton*>(ui->RescanBtn)}) {
            const QString shown = MessageOf([&] { button->click(); });
            QVERIFY2(shown.contains(QStringLiteral("/no/such/server/srv/share")), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("the scan came from the file")),
                     qPrintable(shown));
            QVERIFY2(shown.contains(QString::fromStdString(file)), qPrintable(shown));
        }
        QCOMPARE(opened, QStringList());
        QCOMPARE(form->Engine().TotalSize(), 5007);
    }

    // A damaged file is named with the fault's place, and nothing is shown.
    void refusesABadScanFile() {
        const std::string file = t->Path("bad.json");
        std::ofstream(file) << "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"..\"}]]";
        const QString shown = MessageOf([&] { QVERIFY(!form->OpenScanFile(file)); });
        QVERIFY2(shown.contains(QString::fromStdString(file + ":1:")), qPrintable(shown));
        QCOMPARE(form->Engine().RootPath(), std::string());
        QCOMPARE(ui->FoldersListView->model()->rowCount(), 0);
        QCOMPARE(form->ScanFileShown(), std::string());
        QCOMPARE(ui->StatusPanels[1]->FullText(), QString());
    }

    // Damage that only the walk reaches, after a scan here: the results of
    // neither are shown, and no "[interrupted]" is left behind.
    void refusesDamageFoundDuringTheWalk() {
        form->ScanPath(t->Path("disk"));
        QVERIFY(ui->FoldersListView->model()->rowCount() > 0);
        const std::string file = t->Path("deep.json");
        std::ofstream(file) << "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":3},\n"
                               "[{\"name\":\"sub\"},{\"name\":\"a\",\"asize\":-5}]]]";
        const QString shown = MessageOf([&] { QVERIFY(!form->OpenScanFile(file)); });
        QVERIFY2(shown.contains(QString::fromStdString(file + ":2:")), qPrintable(shown));
        QCOMPARE(ui->FoldersListView->model()->rowCount(), 0);
        QCOMPARE(ui->ExtRootView->model()->rowCount(), 0);
        QCOMPARE(form->ScanFileShown(), std::string());
        QCOMPARE(ui->StatusPanels[1]->FullText(), QString());
    }
};

QTEST_MAIN(TMainFormStartTest)
#include "MainFormStart_test.moc"
