// The window of stored scans: the scans kept in a store (the default one,
// or a file or PostgreSQL URI given), newest first, of one folder or of
// all; "Open" hands the chosen scan's scan file to the main window, and
// "Compare with ..." on two scans fills the growth list, largest growth
// first. The form owns its store connection, opened anew on each Refresh;
// it acts on nothing of the main window itself: opening and selecting a
// folder leave through the callback and the signal.
#pragma once

#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTemporaryDir;
class QTreeWidget;

class THistoryForm final : public QWidget {
    Q_OBJECT

public:
    explicit THistoryForm(QWidget* parent = nullptr);
    ~THistoryForm() override;

    // The store read: a SQLite file or a postgresql:// URI; empty for the
    // default store.
    void SetStore(const std::string& where);
    // Only the scans of this folder (a full path); empty for all.
    void SetFolder(const std::string& folder);
    // Reads the list of stored scans again; false with the reason shown in
    // the window when the store cannot be read.
    bool Refresh();

    // Opens a scan file in the main window, title naming it there; given by
    // the main window. The file is this form's and lives until the next
    // open or the form's end.
    std::function<bool(const std::string& file, const QString& title)> OpenScanFile;

    // Opens the stored scan id, as "Open" does.
    bool OpenScan(int64_t id);
    // Compares stored scan then with now into the growth list.
    bool Compare(int64_t then, int64_t now);

Q_SIGNALS:
    // A row of the growth list activated: the folder's full path.
    void FolderActivated(const QByteArray& path);

private:
    void OpenClick();
    void CompareClick();
    void ShowError(const QString& text);
    std::string Location() const;

    QLineEdit* FStoreEdit = nullptr;
    QTreeWidget* FScans = nullptr;
    QPushButton* FOpen = nullptr;
    QPushButton* FCompare = nullptr;
    QLabel* FMessage = nullptr;
    QTreeWidget* FGrowth = nullptr;
    std::string FFolder;
    std::unique_ptr<QTemporaryDir> FFiles; // the opened scans' files
};
