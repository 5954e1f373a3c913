#include "ui/FileManager.h"

#include "platform/FileUri.h"
#include "platform/Paths.h"
#include "util/BrowserLaunch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QStringList>

#include <string>

namespace {

bool OpenWithFolderHandler(std::string_view folder) {
    const std::string ownId = QGuiApplication::desktopFileName().toStdString() + ".desktop";
    return RunRegisteredCommand("inode/directory", folder, [&](const TDesktopHandler& h) {
        return h.DesktopId == ownId || RunsThisProgram(h);
    });
}

} // namespace

TFileManager::TFileManager(QObject* parent) : QObject(parent), Opener(OpenWithFolderHandler) {}

void TFileManager::Fallback(std::string_view folder) {
    if (folder.empty()) return;
    if (!Opener || !Opener(folder)) Q_EMIT NotOpened(QByteArray(folder.data(), folder.size()));
}

void TFileManager::AskFileManager(const char* method, std::string_view path,
                                  std::string_view folder, void (TFileManager::*done)(bool)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Fallback(folder);
        Q_EMIT(this->*done)(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(method));
    call << QStringList{QString::fromLatin1(FileUri(path))} << QString();
    // The watcher is ours: a window closed before the answer drops the call.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder = std::string(folder), done](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const bool answered = !w->isError();
                if (!answered) Fallback(folder);
                Q_EMIT(this->*done)(answered);
            });
}

void TFileManager::OpenFolder(std::string_view folder) {
    if (folder.empty()) return;
    AskFileManager("ShowFolders", folder, folder, &TFileManager::OpenFolderDone);
}

void TFileManager::ShowItems(std::string_view file) {
    const std::string folder(StripTrailingDelim(FolderPart(file)));
    AskFileManager("ShowItems", file, folder, &TFileManager::ShowItemsDone);
}
