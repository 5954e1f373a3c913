// The main window's side of the treemap: "Show Treemap" and its key, the map
// window beside this one following the folder list's selection, the map's
// colours as the extension lists' swatches, and tile clicks and menu choices
// turned into selections in the lists and into the lists' own actions.
#include "platform/TextCompare.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FileManager.h"
#include "ui/FolderListModel.h"
#include "ui/MainForm.h"
#include "ui/TreemapForm.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace {

std::string_view Bytes(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// The row as the user's click would select it, and in sight.
void SelectRow(QAbstractItemView* view, int row) {
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    view->scrollTo(index);
}

} // namespace

void TMainForm::CreateTreemap() {
    TreemapForm = new TTreemapForm(this);
    ExtList->SetColors(&TreemapForm->Colors());
    ExtRootList->SetColors(&TreemapForm->Colors());

    PopupMenu1->addSeparator();
    ShowTreemap1 = PopupMenu1->addAction(QStringLiteral("Show Treemap"));
    ShowTreemap1->setObjectName(QStringLiteral("ShowTreemap1"));
    ShowTreemap1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    ShowTreemap1->setShortcutContext(Qt::WindowShortcut);
    // In the window too, so that the key works without the menu.
    addAction(ShowTreemap1);
    connect(ShowTreemap1, &QAction::triggered, this, &TMainForm::ShowTreemap1Click);

    connect(TreemapForm, &TTreemapForm::Closing, this, &TMainForm::KeepTreemapGeometry);
    connect(FoldersListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                if (TreemapForm->isVisible()) ShowTreemapFolder();
            });
    connect(TreemapForm, &TTreemapForm::ExtensionClicked, this,
            &TMainForm::TreemapExtensionClicked);
    connect(TreemapForm, &TTreemapForm::FileClicked, this, &TMainForm::TreemapFileClicked);
    connect(TreemapForm, &TTreemapForm::FolderActivated, this, &TMainForm::TreemapFolderActivated);
    connect(TreemapForm, &TTreemapForm::ShowInFolderRequested, this,
            [this](const QByteArray& path) { FileManager->ShowItems(Bytes(path)); });
    connect(TreemapForm, &TTreemapForm::ShowFolderRequested, this,
            [this](const QByteArray& path) { FileManager->OpenFolder(Bytes(path)); });
    connect(TreemapForm, &TTreemapForm::CopyPathRequested, this,
            [](const QByteArray& path) { SetClipboardText(Bytes(path)); });
}

void TMainForm::ShowTreemap1Click() {
    if (!TreemapForm->isVisible()) {
        // Where the user left it, else where the screen has room.
        const QByteArray kept = TWindowSettings::TreemapGeometry();
        if (kept.isEmpty() || !TreemapForm->restoreGeometry(kept)) PlaceTreemap();
    }
    TreemapForm->show();
    TreemapForm->raise();
    TreemapForm->activateWindow();
    ShowTreemapFolder();
}

void TMainForm::KeepTreemapGeometry() {
    if (TreemapForm->isVisible()) TWindowSettings::SetTreemapGeometry(TreemapForm->saveGeometry());
}

void TMainForm::PlaceTreemap() {
    const QRect main = frameGeometry();
    const QScreen* s = screen();
    const QRect area = s != nullptr ? s->availableGeometry() : main;
    // The window's least size holds once its layout has run. Its frame is
    // known once it has been shown; until then it is taken to be this one's.
    if (QLayout* l = TreemapForm->layout()) l->activate();
    const QWidget* framed = TreemapForm->testAttribute(Qt::WA_WState_Created)
                                ? static_cast<QWidget*>(TreemapForm)
                                : this;
    const QSize frame = framed->frameGeometry().size() - framed->geometry().size();
    const int least =
        std::max(TreemapForm->minimumWidth(), TreemapForm->minimumSizeHint().width()) +
        frame.width();
    const QRect outer = TreemapPlace(area, main, TreemapForm->size() + frame, least);
    TreemapForm->resize(outer.size() - frame);
    TreemapForm->move(outer.topLeft());
}

void TMainForm::ShowTreemapFolder() {
    if (!FScanDone || FolderInfo->Busy()) {
        TreemapForm->Clear();
        return;
    }
    const int row = SelectedRow(FoldersListView);
    const int folder = row >= 0 && row < FolderInfo->Folders.Count() ? row : -1;
    if (TreemapForm->ShownFolder() == folder) return;
    TreemapForm->ShowFolder(*FolderInfo, folder);
}

void TMainForm::TreemapScanStarting() {
    // The map reads the records that the scan is about to free.
    FScanDone = false;
    TreemapForm->Clear();
}

void TMainForm::TreemapScanFinished() {
    TreemapForm->ScanFinished(*FolderInfo);
    ExtView->viewport()->update();
    ExtRootView->viewport()->update();
    if (TreemapForm->isVisible()) ShowTreemapFolder();
}

void TMainForm::TreemapFollowFiles(const TExtensionBuffer* Buffer, int Index) {
    if (Buffer != nullptr && Index >= 0 && Index < Buffer->Count()) {
        const std::string_view ext = Buffer->Items[Index].Ext.View();
        TreemapForm->HighlightExtension(QByteArray(ext.data(), static_cast<qsizetype>(ext.size())));
    } else {
        TreemapForm->ClearHighlight();
    }
}

void TMainForm::TreemapExtensionClicked(const QByteArray& Ext) {
    if (FolderInfo->Busy()) return;
    // The map shows the selected folder, whose types the "Selected" list
    // holds; without a selected folder it shows the root, and "Root" them.
    const bool selected = SelectedRow(FoldersListView) >= 0;
    QTreeView* view = selected ? ExtView : ExtRootView;
    const TExtensionBuffer* buffer =
        selected ? SelectedFolderExtensions() : &FolderInfo->Extensions;
    if (buffer == nullptr) return;
    const int rows = std::min(buffer->Count(), view->model()->rowCount());
    for (int i = 0; i < rows; ++i) {
        if (CompareTextIgnoreCase(buffer->Items[i].Ext.View(), Bytes(Ext)) != 0) continue;
        SetActivePage(selected ? SelectedPage : RootPage);
        SelectRow(view, i);
        // The row may have been selected already, while the other page's
        // files were shown.
        if (FileList->Tag() != buffer->Items[i].MadeFiles()) ShowExtensionFiles(view, i);
        return;
    }
}

void TMainForm::TreemapFileClicked(const QByteArray& Path) {
    for (int r = 0; r < FileList->rowCount(); ++r) {
        if (FileList->PathAt(r) == Bytes(Path)) {
            SelectRow(ExtInstancesList, r);
            return;
        }
    }
}

void TMainForm::TreemapFolderActivated(const QByteArray& Path) {
    if (FolderInfo->Busy()) return;
    for (int r = 0; r < FolderList->rowCount(); ++r) {
        if (FolderList->PathAt(r) == Bytes(Path)) {
            // The selection change re-roots the map.
            SelectRow(FoldersListView, r);
            return;
        }
    }
}
