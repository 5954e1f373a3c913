// Where a folder goes when no file manager answers on the session bus (this
// test runs on a bus of its own, without one): to the desktop's handler for
// folders, found in XDG folders of the test, never to this program's own
// entry or another entry that starts this program. A stand-in handler
// records its arguments.
#include "../core/TempTree.h"
#include "PrivateSessionBus.h"
#include "ui/FileManager.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
}

} // namespace

class TFileManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempTree> t;
    std::string record, folder;

    void Entry(const std::string& id, const std::string& exec) {
        Write(t->Path("data/applications/" + id),
              "[Desktop Entry]\nType=Application\nExec=" + exec + "\nMimeType=inode/directory;\n");
    }
    void Default(const std::string& ids) {
        Write(t->Path("config/mimeapps.list"),
              "[Default Applications]\ninode/directory=" + ids + "\n");
    }

private Q_SLOTS:
    void init() {
        t = std::make_unique<TempTree>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(t->Path("config")));
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(t->Path("config-sys")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(t->Path("data")));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(t->Path("data-sys")));
        qputenv("XDG_CURRENT_DESKTOP", "");
        record = t->Path("args");
        const std::string script = t->Path("bin/record-args");
        Write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record +
                          ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n");
        ::chmod(script.c_str(), 0755);
        // This program's entry: the window's own name, or this very executable.
        Entry("io.github.quorvix.Quorvix.desktop", script + " quorvix %f");
        Entry("copy-of-quorvix.desktop",
              std::filesystem::read_symlink("/proc/self/exe").string() + " %f");
        Entry("files.desktop", script + " files %U");
        folder = t->Path("odd #\xff name");
        t->Dir("odd #\xff name");
    }

    void cleanup() { t.reset(); }

    void handlerIsNeverThisProgram_data() {
        QTest::addColumn<QString>("defaults");
        QTest::addColumn<bool>("viaShowItems");
        QTest::addColumn<bool>("started");
        QTest::newRow("own entry as the default")
            << "io.github.quorvix.Quorvix.desktop" << false << true;
        QTest::newRow("an entry that starts this program, from Show in Folder")
            << "copy-of-quorvix.desktop" << true << true;
        QTest::newRow("no default: associated entries but ours") << "" << false << true;
        QTest::newRow("no other handler") << "io.github.quorvix.Quorvix.desktop" << false << false;
    }

    void handlerIsNeverThisProgram() {
        QFETCH(QString, defaults);
        QFETCH(bool, viaShowItems);
        QFETCH(bool, started);
        Default(defaults.toStdString());
        if (!started) ::unlink(t->Path("data/applications/files.desktop").c_str());
        TFileManager files;
        QSignalSpy done(&files, viaShowItems ? &TFileManager::ShowItemsDone
                                             : &TFileManager::OpenFolderDone);
        QSignalSpy notOpened(&files, &TFileManager::NotOpened);
        if (viaShowItems)
            files.ShowItems(folder + "/a b.txt");
        else
            files.OpenFolder(folder);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), false);
        if (!started) {
            QCOMPARE(notOpened.size(), 1);
            QCOMPARE(notOpened.first().first().toByteArray(), QByteArray::fromStdString(folder));
            QTest::qWait(200);
            QVERIFY(!QFile::exists(QString::fromStdString(record)));
            return;
        }
        QCOMPARE(notOpened.size(), 0);
        QTRY_VERIFY(QFile::exists(QString::fromStdString(record)));
        std::ifstream in(record, std::ios::binary);
        const std::string args((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        QCOMPARE(args, "files\n" + folder + "\n");
    }
};

int main(int argc, char** argv) {
    RunOnPrivateSessionBus(argc, argv);
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvix.Quorvix"));
    TFileManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FileManager_test.moc"
