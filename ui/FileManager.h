// The desktop's file manager, reached without a shell: a folder is shown
// through org.freedesktop.FileManager1's ShowFolders on the session bus, a
// file shown selected through its ShowItems, neither waiting for the answer.
// When no file manager takes the call, the folder goes to the desktop's
// handler for folders, never to this program: it claims folders too, and
// would start a second window scanning it. Paths come in as bytes and leave
// as file URIs. The object belongs to its parent, and so do its pending calls.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <string_view>

class TFileManager final : public QObject {
    Q_OBJECT

public:
    explicit TFileManager(QObject* parent = nullptr);

    // How a folder is opened when no file manager answers: by the default
    // application for inode/directory, passing over this program's own
    // desktop entry (QGuiApplication::desktopFileName) and any entry that
    // starts this program. True when a program was started.
    std::function<bool(std::string_view folder)> Opener;

    // Both return at once. When no file manager takes the call (an error
    // reply, no owner of the name, no session bus), the folder (for
    // ShowItems the file's folder) goes to Opener.
    void OpenFolder(std::string_view folder);
    void ShowItems(std::string_view file);

Q_SIGNALS:
    // The outcome of ShowItems: true when a file manager took the call.
    void ShowItemsDone(bool answered);
    // The outcome of OpenFolder, likewise.
    void OpenFolderDone(bool answered);
    // Neither a file manager nor another handler could show the folder.
    void NotOpened(const QByteArray& folder);

private:
    // Calls Method with the URI of Path; Done gets whether it was answered.
    void AskFileManager(const char* method, std::string_view path, std::string_view folder,
                        void (TFileManager::*done)(bool));
    void Fallback(std::string_view folder);
};
