// The folder opener as it runs on a real display: under Xvfb (xcb), Qt opens
// a folder's URL with xdg-open from PATH, here a stand-in of the test that
// records its arguments. Runs on a session bus of its own without a file
// manager, so that ShowItems falls back to opening the folder. Skipped where
// Xvfb is missing.
#include "PrivateSessionBus.h"
#include "ui/FileManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

pid_t XvfbPid = 0;

// Starts Xvfb on a free display and points DISPLAY at it; false without Xvfb.
bool StartXvfb() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    int fds[2];
    if (xvfb.isEmpty() || ::pipe(fds) != 0) return false;
    const std::string path = xvfb.toStdString(), fd = std::to_string(fds[1]);
    std::string args[] = {path, "-displayfd", fd, "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                    args[5].data(), args[6].data(), args[7].data(), nullptr};
    const bool started =
        ::posix_spawn(&XvfbPid, path.c_str(), nullptr, nullptr, argv, environ) == 0;
    ::close(fds[1]);
    char display[16] = {};
    const ssize_t n = started ? ::read(fds[0], display, sizeof display - 1) : 0;
    ::close(fds[0]);
    if (n <= 0) return false;
    qputenv("DISPLAY", QByteArray(":") + QByteArray(display, n).trimmed());
    return true;
}

} // namespace

class TFileManagerXcbTest : public QObject {
    Q_OBJECT

    QTemporaryDir bin;
    QString record;

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("no Xvfb");
        QVERIFY(bin.isValid());
        record = bin.filePath(QStringLiteral("args"));
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                     "mv \"$0.tmp\" \"$(dirname \"$0\")/args\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
    }

    void folderOpensThroughXdgOpen_data() {
        QTest::addColumn<bool>("viaShowItems");
        QTest::newRow("Show Folder") << false;
        QTest::newRow("Show in Folder without a file manager") << true;
    }

    void folderOpensThroughXdgOpen() {
        QFETCH(bool, viaShowItems);
        QFile::remove(record);
        const std::string folder = QFile::encodeName(bin.path()).toStdString() + "/odd #\xff name";
        TFileManager files;
        QSignalSpy done(&files, &TFileManager::ShowItemsDone);
        if (viaShowItems) {
            files.ShowItems(folder + "/a b.txt");
            QTRY_COMPARE(done.size(), 1);
            QCOMPARE(done.first().first().toBool(), false);
        } else {
            files.OpenFolder(folder);
        }
        QFile out(record);
        QTRY_VERIFY(out.exists());
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(),
                 "file://" + QFile::encodeName(bin.path()) + "/odd%20%23%FF%20name\n");
    }
};

int main(int argc, char** argv) {
    RunOnPrivateSessionBus(argc, argv);
    qputenv("QT_QPA_PLATFORM", StartXvfb() ? "xcb" : "offscreen");
    int result;
    {
        QApplication app(argc, argv);
        TFileManagerXcbTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (XvfbPid > 0) {
        ::kill(XvfbPid, SIGTERM);
        ::waitpid(XvfbPid, nullptr, 0);
    }
    return result;
}

#include "FileManagerXcb_test.moc"
