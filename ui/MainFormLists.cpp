// The main window's result lists: which list is filled, emptied or pointed
// elsewhere on which event. The models show the engine's records in place.
#include "scan/FolderAndExtInfo.h"
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/HistoryForm.h"
#include "ui/MainForm.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

int TMainForm::SelectedRow(const QAbstractItemView* View) {
    const QModelIndexList rows = View->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TMainForm::SetActivePage(int Index) {
    FChangingPage = true;
    ExtPageControl->setCurrentIndex(Index);
    FChangingPage = false;
}

void TMainForm::ClearListView(QAbstractItemView* View) {
    // One repaint for the emptied list, however long it was.
    struct TUpdateBracket {
        QAbstractItemView* View;
        explicit TUpdateBracket(QAbstractItemView* v) : View(v) { View->setUpdatesEnabled(false); }
        ~TUpdateBracket() { View->setUpdatesEnabled(true); }
    } bracket(View);
    if (View == FoldersListView)
        FolderList->Clear();
    else if (View == ExtInstancesList)
        FileList->Clear();
    else
        static_cast<TExtensionListModel*>(View->model())->Clear();
}

void TMainForm::FillExtensionList(QTreeView* View, TExtensionBuffer& Buffer, int64_t Total) {
    auto* model = static_cast<TExtensionListModel*>(View->model());
    model->Clear();
    Buffer.SortBySize();
    model->Fill(Buffer, Total);
}

void TMainForm::UpdateFolderSelection() {
    UpdateFolderActions(SelectedRow(FoldersListView) >= 0);
    // The history's chart draws the folder selected here.
    if (HistoryForm) HistoryForm->FollowFolder(SelectedFolderPath());
}

void TMainForm::UpdateFolderActions(bool Enabled) {
    Collect1->setEnabled(Enabled);
    OpeninExplorer1->setEnabled(Enabled);
    RescanBtn->setEnabled(Enabled);
    ShowInExpBtn->setEnabled(Enabled);
    Copypath1->setEnabled(Enabled);
    int64_t size = 0;
    TExtensionBuffer* extensions = Enabled ? SelectedFolderExtensions(&size) : nullptr;
    if (extensions != nullptr) {
        FillExtensionList(ExtView, *extensions, size);
        SetActivePage(SelectedPage);
    } else {
        ClearListView(ExtView);
    }
    ShowExtensionFiles(nullptr, -1);
}

TExtensionBuffer* TMainForm::SelectedFolderExtensions(int64_t* Size) const {
    if (Size != nullptr) *Size = 0;
    const int row = SelectedRow(FoldersListView);
    // The folder list is empty while a scan refills the buffer.
    if (row < 0 || row >= FolderInfo->Folders.Count()) return nullptr;
    const TFolderRec& rec = FolderInfo->Folders.Items[row];
    if (Size != nullptr) *Size = rec.Size;
    return rec.Extensions;
}

void TMainForm::ShowExtensionFiles(QTreeView* View, int Row) {
    TExtensionBuffer* buffer = nullptr;
    if (View == ExtView && Row >= 0)
        buffer = SelectedFolderExtensions();
    else if (View == ExtRootView && Row >= 0)
        buffer = &FolderInfo->Extensions;
    if (buffer != nullptr)
        ShowFiles(buffer, Row);
    else
        ShowFiles(nullptr, -1);
}

void TMainForm::ShowFiles(TExtensionBuffer* Buffer, int Index) {
    // A new list opens at its top, with no row selected.
    ExtInstancesList->selectionModel()->clear();
    ExtInstancesList->scrollToTop();
    if (Buffer != nullptr && Index >= 0 && Index < Buffer->Count()) {
        TFileBuffer* files = &Buffer->Files(Index);
        files->Sort();
        FileList->SetFiles(files, FolderInfo->RootPath().size());
        TreemapFollowFiles(Buffer, Index);
    } else {
        ClearFileList();
        TreemapFollowFiles(nullptr, -1);
    }
    ExtInstancesList->viewport()->update();
}

void TMainForm::ClearFileList() {
    ExtInstancesList->selectionModel()->clear();
    FileList->Clear();
    if (FLargestFiles) FLargestFiles->Clear();
}

void TMainForm::FoldersListViewSelectItem(int, bool) {
    UpdateFolderSelection();
}

void TMainForm::ExtListsSelectItem(QTreeView* Sender, int Row, bool Selected) {
    ShowExtensionFiles(Selected ? Sender : nullptr, Selected ? Row : -1);
}

void TMainForm::ExtPageControlChange() {
    QTreeView* view = ExtPageControl->currentIndex() == RootPage ? ExtRootView : ExtView;
    const int row = SelectedRow(view);
    ShowExtensionFiles(row >= 0 ? view : nullptr, row);
}

void TMainForm::Panel20Resize() {
    // At the far end of the tabs' row: the left end when the tabs are
    // mirrored (a child's position is never mirrored by itself).
    const int x = Panel20->isRightToLeft() ? 0 : Panel20->width() - AboutText->width();
    AboutText->move(x, AboutText->y());
}

void TMainForm::PopupMenu1Popup() {
    UpdateFolderSelection();
    const bool row = SelectedRow(FoldersListView) >= 0;
    LargestFiles1->setEnabled(FScanDone && !FolderInfo->Busy());
    LargestFiles1->setText(row ? QStringLiteral("Largest Files")
                               : QStringLiteral("Largest Files of the Scanned Folder"));
}

void TMainForm::PopupMenu2Popup() {
    const bool selected = SelectedRow(ExtInstancesList) >= 0;
    ShowInFolder2->setEnabled(selected);
    CopyPath2->setEnabled(selected);
}
