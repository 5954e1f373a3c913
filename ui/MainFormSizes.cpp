// The main window's two choices about sizes, both remembered between runs:
// the form they are shown in (exact counts or binary units; Ctrl+U) and what
// a scan counts (the byte length or the disk use), in the lists' pop-up
// menus; and the share bars behind the folder list's sizes.
#include "scan/FolderAndExtInfo.h"
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/ListDelegates.h"
#include "ui/ListModelTexts.h"
#include "ui/MainForm.h"
#include "ui/StatusPanel.h"
#include "ui/TreemapForm.h"
#include "ui/WindowSettings.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include <initializer_list>

void TMainForm::CreateSizeChoices() {
    SizesInUnits1 = new QAction(QStringLiteral("Sizes in Units"), this);
    SizesInUnits1->setObjectName(QStringLiteral("SizesInUnits1"));
    SizesInUnits1->setCheckable(true);
    SizesInUnits1->setChecked(TWindowSettings::SizesInUnits());
    SizesInUnits1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    SizesInUnits1->setShortcutContext(Qt::WindowShortcut);
    // In the window too, so that the key works without a menu.
    addAction(SizesInUnits1);
    connect(SizesInUnits1, &QAction::triggered, this, &TMainForm::SizesInUnits1Click);

    DiskUse1 = new QAction(QStringLiteral("Count Disk Use"), this);
    DiskUse1->setObjectName(QStringLiteral("DiskUse1"));
    DiskUse1->setCheckable(true);
    DiskUse1->setChecked(TWindowSettings::DiskUsage());
    connect(DiskUse1, &QAction::triggered, this, &TMainForm::DiskUse1Click);

    CreateKeepScans();
    for (QMenu* menu : {PopupMenu1, PopupMenu2}) {
        menu->addSeparator();
        menu->addAction(SizesInUnits1);
        menu->addAction(DiskUse1);
        menu->addAction(KeepScans1);
        // A scan counts one way from its start to its end.
        connect(menu, &QMenu::aboutToShow, this,
                [this] { DiskUse1->setEnabled(!FolderInfo->Busy()); });
    }

    FoldersListView->setItemDelegateForColumn(
        TFolderListModel::colSize,
        new TShareBarDelegate([this] { return FolderInfo ? FolderInfo->TotalSize() : 0; },
                              FoldersListView));
    ApplySizeUnits();
}

TSizeUnits TMainForm::SizeUnits() const {
    return SizesInUnits1->isChecked() ? TSizeUnits::Binary : TSizeUnits::Exact;
}

void TMainForm::ApplySizeUnits() {
    const TSizeUnits units = SizeUnits();
    for (TRecordListModel* model :
         std::initializer_list<TRecordListModel*>{FolderList, ExtList, ExtRootList, FileList})
        model->SetSizeUnits(units);
    TreemapForm->SetSizeUnits(units);
    ShowResultLine();
}

void TMainForm::SizesInUnits1Click() {
    TWindowSettings::SetSizesInUnits(SizesInUnits1->isChecked());
    ApplySizeUnits();
}

void TMainForm::DiskUse1Click() {
    const bool on = DiskUse1->isChecked();
    if (FolderInfo->Busy()) {
        DiskUse1->setChecked(!on);
        return;
    }
    TWindowSettings::SetDiskUsage(on);
    FolderInfo->DiskUsage = on;
    if (!FScanDone || FResultDiskUsage == on) return;
    // The records hold the sizes by one measure only: the results shown are
    // made again by the other, from the same folder or scan file.
    const std::string file = ScanFileShown();
    if (!file.empty())
        OpenScanFile(file);
    else
        ScanPath(std::string(FolderInfo->RootPath()));
}

void TMainForm::ShowResultLine() {
    if (!FScanDone) return;
    // In a narrow panel the path gives, never the total.
    QString tail = QStringLiteral("]");
    if (FResultDiskUsage) tail += QStringLiteral("  (disk use)");
    StatusPanels[1]->SetFullText(
        QStringLiteral(" %1  [").arg(SizeText(FolderInfo->TotalSize(), SizeUnits())),
        DisplayText(FResultPath), tail);
}
