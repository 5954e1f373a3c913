// The end of the session in the window, offscreen: SIGTERM, SIGHUP and SIGINT
// sent to the test's own process close the window as its close button does,
// whether it is idle, scanning, or showing the About box during a scan, and
// give the status the program ends with.
#include "MainFormParts.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/QuorvixAboutForm.h"
#include "ui/SessionSignals.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>

class TSessionSignalsTest : public QObject, public TMainFormFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        t->Dir("disk");
        for (int i = 0; i < 300; ++i)
            t->Dir("disk/f" + std::to_string(i));
        root = t->Path("disk");
        MakeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { DropForm(); }

    void closesTheWindow_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("during");
        for (const int s : {SIGTERM, SIGHUP, SIGINT})
            for (const char* d : {"idle", "scan", "about box in a scan"})
                QTest::addRow("%s %s", strsignal(s), d) << s << QString::fromLatin1(d);
    }

    void closesTheWindow() {
        QFETCH(int, signal);
        QFETCH(QString, during);
        TSessionSignals signals;
        QSignalSpy ended(&signals, &TSessionSignals::SessionEnded);
        TQuorvixAboutForm about;
        form->SetAboutForm(&about);
        if (during == QStringLiteral("idle")) {
            QVERIFY(::raise(signal) == 0);
            QTRY_COMPARE(ended.size(), 1);
        } else {
            bool raised = false;
            QTimer::singleShot(0, form.get(), [&] {
                QVERIFY(form->Engine().Busy());
                if (during == QStringLiteral("scan")) {
                    QVERIFY(::raise(signal) == 0);
                    raised = true;
                    // The wait runs the events nested in the scan, as its
                    // progress routine does.
                    QTRY_COMPARE(ended.size(), 1);
                    return;
                }
                QTimer::singleShot(0, &about, [&] {
                    QVERIFY(about.isVisible());
                    QVERIFY(::raise(signal) == 0);
                    raised = true;
                });
                QTest::mouseClick(ui->AboutText, Qt::LeftButton);
            });
            form->ScanPath(root);
            QVERIFY(raised);
            QCOMPARE(ended.size(), 1);
            QVERIFY(!about.isVisible());
            // Stopped, as a close during a scan stops it.
            QCOMPARE(ui->StatusPanels[1]->FullText(), QStringLiteral("[interrupted]"));
            QCOMPARE(ui->FoldersListView->model()->rowCount(), 0);
        }
        QVERIFY(!form->isVisible());
        QCOMPARE(signals.Received(), signal);
        QCOMPARE(signals.ExitStatus(0), 128 + signal);
        form->SetAboutForm(nullptr);
    }

    // Without a signal the program's own status stands; once the object is
    // gone, the handling from before is back.
    void noSignal() {
        struct sigaction before = {}, during = {}, after = {};
        QVERIFY(::sigaction(SIGTERM, nullptr, &before) == 0);
        {
            TSessionSignals signals;
            QCOMPARE(signals.ExitStatus(3), 3);
            QVERIFY(::sigaction(SIGTERM, nullptr, &during) == 0);
        }
        QVERIFY(::sigaction(SIGTERM, nullptr, &after) == 0);
        QVERIFY(during.sa_handler != before.sa_handler);
        QVERIFY(after.sa_handler == before.sa_handler);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The windows closed by a signal are not the end of the test run.
    QApplication::setQuitOnLastWindowClosed(false);
    TSessionSignalsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SessionSignals_test.moc"
