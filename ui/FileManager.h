// The desktop's file manager and its handler for folders, reached without a
// shell: a folder opens through xdg-open (QDesktopServices), a file is shown
// selected through org.freedesktop.FileManager1 on the session bus, without
// waiting for the answer. Paths come in as bytes and leave as file URIs. The
// object belongs to its parent, and so do its pending calls.
#pragma once

#include <QObject>

#include <functional>
#include <string_view>

class QUrl;

class TFileManager final : public QObject {
    Q_OBJECT

public:
    explicit TFileManager(QObject* parent = nullptr);

    // How a folder's URL is opened: QDesktopServices::openUrl unless replaced.
    std::function<void(const QUrl&)> Opener;

    void OpenFolder(std::string_view folder);
    // Returns at once. When no file manager takes the call (an error reply,
    // no owner of the name, no session bus), the file's folder is opened.
    void ShowItems(std::string_view file);

Q_SIGNALS:
    // The outcome of ShowItems: true when a file manager took the call.
    void ShowItemsDone(bool answered);
};
