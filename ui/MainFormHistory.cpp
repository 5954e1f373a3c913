// The main window's side of the scan history: "Scan History" and its key,
// the history window listing the stored scans of the folder shown, a stored
// scan opened as a scan file is, and a folder of the growth list selected
// in the folder list.
#include "scan/FolderAndExtInfo.h"
#include "ui/HistoryForm.h"
#include "ui/MainForm.h"

#include <QAction>
#include <QMenu>

void TMainForm::CreateHistory() {
    HistoryForm = new THistoryForm(this);
    HistoryForm->OpenScanFile = [this](const std::string& file) { return OpenScanFile(file); };
    connect(HistoryForm, &THistoryForm::FolderActivated, this, &TMainForm::TreemapFolderActivated);

    ShowHistory1 = PopupMenu1->addAction(QStringLiteral("Scan History"));
    ShowHistory1->setObjectName(QStringLiteral("ShowHistory1"));
    ShowHistory1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    ShowHistory1->setShortcutContext(Qt::WindowShortcut);
    addAction(ShowHistory1);
    connect(ShowHistory1, &QAction::triggered, this, [this] {
        // The store names a folder without its closing '/'.
        std::string folder = FolderInfo->RootPath();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        HistoryForm->SetFolder(folder);
        HistoryForm->Refresh();
        HistoryForm->show();
        HistoryForm->raise();
        HistoryForm->activateWindow();
    });
}
