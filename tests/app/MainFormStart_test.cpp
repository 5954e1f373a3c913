// The window's start with a folder from the command line, offscreen: the
// folder is selected in the tree and scanned at once, or named in a message
// while nothing else changes. The tree's one drive is a temporary folder,
// named in a mount table of the test.
#include "../core/TempTree.h"
#include "../ui/MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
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
                                << QStringLiteral("not a folder");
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
};

QTEST_MAIN(TMainFormStartTest)
#include "MainFormStart_test.moc"
