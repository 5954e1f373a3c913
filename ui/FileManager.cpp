#include "ui/FileManager.h"

#include "platform/FileUri.h"
#include "platform/Paths.h"
#include "ui/ListModelTexts.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include <string>

namespace {

QUrl FileUrl(std::string_view path) {
    // Fully encoded ASCII, so that the parser has nothing left to guess.
    return QUrl::fromEncoded(QByteArray::fromStdString(FileUri(path)), QUrl::StrictMode);
}

} // namespace

TFileManager::TFileManager(QObject* parent)
    : QObject(parent), Opener([](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

void TFileManager::OpenFolder(std::string_view folder) {
    if (!folder.empty() && Opener) Opener(FileUrl(folder));
}

void TFileManager::ShowItems(std::string_view file) {
    const std::string folder(StripTrailingDelim(FolderPart(file)));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolder(folder);
        Q_EMIT ShowItemsDone(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(FileUri(file))} << QString();
    // The watcher is ours: a window closed before the answer drops the call.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const bool answered = !w->isError();
                if (!answered) OpenFolder(folder);
                Q_EMIT ShowItemsDone(answered);
            });
}
