// The actions on the selected rows: scan a folder in its turn, open it, show
// a file in its folder, copy a path. Every path is the bytes of the record
// behind the row; the decoded text of a cell is for the eye only.
#include "platform/FileUri.h"
#include "platform/Paths.h"
#include "scan/FolderAndExtInfo.h"
#include "scan/LargestFiles.h"
#include "scan/ScanRecords.h"
#include "ui/FileListModel.h"
#include "ui/FileManager.h"
#include "ui/FolderListModel.h"
#include "ui/ListModelTexts.h"
#include "ui/MainForm.h"
#include "util/usutl.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTableView>
#include <QTreeView>

void TMainForm::SetClipboardText(std::string_view bytes) {
    auto* data = new QMimeData;
    data->setText(DisplayText(bytes));
    QByteArray uri = QByteArray::fromStdString(FileUri(bytes));
    uri += "\r\n";
    data->setData(QStringLiteral("text/uri-list"), uri);
    QGuiApplication::clipboard()->setMimeData(data);
}

std::string TMainForm::SelectedFolderPath() const {
    const int row = SelectedRow(FoldersListView);
    return row < 0 ? std::string() : std::string(FolderList->PathAt(row));
}

void TMainForm::ScanSelectedFolder() {
    // A copy: the scan frees the record that the row shows.
    const std::string path = SelectedFolderPath();
    if (path.empty() || FolderInfo->Busy() || !PathIsHere(path)) return;
    DiskTreeView->SelectPath(path);
    ScanPath(path);
}

void TMainForm::OpenSelectedFolder() {
    const std::string path = SelectedFolderPath();
    if (!path.empty() && PathIsHere(path)) FileManager->OpenFolder(path);
}

std::string TMainForm::SelectedFilePath() const {
    const int row = SelectedRow(ExtInstancesList);
    const std::string_view file = row < 0 ? std::string_view() : FileList->PathAt(row);
    if (file.empty()) return {};
    // Root, the "Path" column and the "Name" column, one separator apart.
    const std::string& root = FolderInfo->RootPath();
    std::string path = IncludeTrailingChar(root, PathDelim);
    const std::string_view folder = FolderPart(RelativePath(file, root.size()));
    path += folder;
    if (!folder.empty() && folder.back() != PathDelim) path += PathDelim;
    path += FileNamePart(file);
    return path;
}

void TMainForm::RescanBtnClick() {
    ScanSelectedFolder();
}

void TMainForm::RecolBtnClick() {
    ScanSelectedFolder();
}

void TMainForm::ShowInExpBtnClick() {
    OpenSelectedFolder();
}

void TMainForm::ExplorerBtnClick() {
    OpenSelectedFolder();
}

void TMainForm::Copypath1Click() {
    const std::string path = SelectedFolderPath();
    if (!path.empty()) SetClipboardText(path);
}

void TMainForm::ShowInFolder2Click() {
    const std::string path = SelectedFilePath();
    if (!path.empty() && PathIsHere(path)) FileManager->ShowItems(path);
}

void TMainForm::CopyPath2Click() {
    const std::string path = SelectedFilePath();
    if (!path.empty()) SetClipboardText(path);
}

void TMainForm::CreateActionKeys() {
    // Shown beside the items; the lists answer the keys themselves
    // (ListKeyPress), as the items live only in the menus.
    const auto key = [](QAction* action, const QKeySequence& keys) {
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
    };
    key(Collect1, QKeySequence(Qt::Key_Return));
    key(Copypath1, QKeySequence::Copy);
    key(ShowInFolder2, QKeySequence(Qt::Key_Return));
    key(CopyPath2, QKeySequence::Copy);

    PopupMenu1->addSeparator();
    LargestFiles1 = PopupMenu1->addAction(QStringLiteral("Largest Files"));
    LargestFiles1->setObjectName(QStringLiteral("LargestFiles1"));
    LargestFiles1->setEnabled(false);
    connect(LargestFiles1, &QAction::triggered, this, &TMainForm::LargestFiles1Click);
    FLargestFiles = std::make_unique<TFileBuffer>();

    // Not modal: the answer may come while a scan runs.
    connect(FileManager, &TFileManager::NotOpened, this, [this](const QByteArray& folder) {
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Quorvix"),
            QStringLiteral("No file manager was found to show \u201c%1\u201d.")
                .arg(DisplayText(std::string_view(folder.constData(), folder.size()))),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("NoFileManagerBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void TMainForm::LargestFiles1Click() {
    // Enough to find what takes the space; a list of every file of a
    // million would tell no more.
    constexpr int32_t kLargestFiles = 2000;
    if (!FScanDone || FolderInfo->Busy()) return;
    const TExtensionBuffer* extensions =
        SelectedRow(FoldersListView) >= 0 ? SelectedFolderExtensions() : &FolderInfo->Extensions;
    if (extensions == nullptr) return;
    ShowFiles(nullptr, -1);
    LargestFiles(*extensions, kLargestFiles, *FLargestFiles);
    FileList->SetFiles(FLargestFiles.get(), FolderInfo->RootPath().size());
}
