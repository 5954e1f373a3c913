// What the main window's tests share: a window whose tree's one drive is the
// folder "disk" of a test's temporary tree (named in a mount table of the
// test), and the window's widgets, models and actions found by their object
// names, as they are private to the window.
#pragma once

#include "../core/TempTree.h"
#include "TempSettings.h"
#include "platform/FileUri.h"
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FileManager.h"
#include "ui/FolderListModel.h"
#include "ui/MainForm.h"
#include "ui/ReportTableView.h"
#include "ui/StatusPanel.h"
#include "ui/TreemapForm.h"
#include "ui/uDskTreeView.h"
#include "ui/uctrlaln.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QtGlobal>

#include <array>
#include <fstream>
#include <memory>
#include <string>

// The window, not shown yet, over the folder t.Path("disk"); with the
// remembered choices at their defaults unless fresh is false.
inline std::unique_ptr<TMainForm> MakeMainForm(TempTree& t, bool fresh = true) {
    if (fresh) ClearWindowSettings();
    std::ofstream(t.Path("mountinfo"))
        << "50 1 0:50 / " << t.Path("disk") << " rw - ext4 /dev/test50 rw\n";
    auto form = std::make_unique<TMainForm>();
    form->findChild<TDiskTreeView*>(QStringLiteral("DiskTreeView"))
        ->SetMountTable(t.Path("mountinfo"), "");
    return form;
}

// The named parts of one window; a missing name ends the test run at once.
struct TMainFormParts {
    explicit TMainFormParts(const TMainForm* form) : Form(form) {}

    template <class T> T* Find(const char* name) const {
        T* found = Form->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) qFatal("the main window has no %s", name);
        return found;
    }

    const TMainForm* Form;
    QWidget* Panel3 = Find<QWidget>("Panel3");
    TDiskTreeView* DiskTreeView = Find<TDiskTreeView>("DiskTreeView");
    QPushButton* ScanBtn = Find<QPushButton>("ScanBtn");
    TControlAligner* ControlAligner2 = Find<TControlAligner>("ControlAligner2");
    QSplitter* Splitter1 = Find<QSplitter>("Splitter1");
    QSplitter* Splitter2 = Find<QSplitter>("Splitter2");
    QTreeView* FoldersListView = Find<QTreeView>("FoldersListView");
    QPushButton* RescanBtn = Find<QPushButton>("RescanBtn");
    QPushButton* ShowInExpBtn = Find<QPushButton>("ShowInExpBtn");
    QWidget* Panel20 = Find<QWidget>("Panel20");
    QTabWidget* ExtPageControl = Find<QTabWidget>("ExtPageControl");
    QTreeView* ExtView = Find<QTreeView>("ExtView");
    QTreeView* ExtRootView = Find<QTreeView>("ExtRootView");
    QWidget* ExtFileListPanel = Find<QWidget>("ExtFileListPanel");
    QTableView* ExtInstancesList = Find<QTableView>("ExtInstancesList");
    TLinkLabel* AboutText = Find<TLinkLabel>("AboutText");
    std::array<TStatusPanel*, 2> StatusPanels{Find<TStatusPanel>("StatusPanel0"),
                                              Find<TStatusPanel>("StatusPanel1")};
    QToolButton* ScanWarning = Find<QToolButton>("ScanWarning");
    QMenu* PopupMenu1 = Find<QMenu>("PopupMenu1");
    QAction* Collect1 = Find<QAction>("Collect1");
    QAction* OpeninExplorer1 = Find<QAction>("OpeninExplorer1");
    QAction* Copypath1 = Find<QAction>("Copypath1");
    QAction* ShowTreemap1 = Find<QAction>("ShowTreemap1");
    QAction* SizesInUnits1 = Find<QAction>("SizesInUnits1");
    QAction* DiskUse1 = Find<QAction>("DiskUse1");
    QMenu* PopupMenu2 = Find<QMenu>("PopupMenu2");
    QAction* ShowInFolder2 = Find<QAction>("ShowInFolder2");
    QAction* CopyPath2 = Find<QAction>("CopyPath2");
    TFolderListModel* FolderList = Find<TFolderListModel>("FolderList");
    TExtensionListModel* ExtList = Find<TExtensionListModel>("ExtList");
    TExtensionListModel* ExtRootList = Find<TExtensionListModel>("ExtRootList");
    TFileListModel* FileList = Find<TFileListModel>("FileList");
    TFileManager* FileManager = Find<TFileManager>("FileManager");
    TTreemapForm* TreemapForm = Find<TTreemapForm>("TreemapForm");
};

// What each window test holds: the test's tree, the window over its "disk"
// and the window's parts.
struct TMainFormFixture {
    std::unique_ptr<TempTree> t;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TMainFormParts> ui;
    std::string root; // the folder most tests scan, without a trailing "/"

    // A path below root; root itself for "".
    std::string Path(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }

    void MakeForm(bool fresh = true) {
        form = MakeMainForm(*t, fresh);
        ui = std::make_unique<TMainFormParts>(form.get());
    }
    // The window's folder opener when no file manager answers, replaced by
    // a recorder of the folders it is given, as file URIs.
    QStringList opened;
    void RecordOpenedFolders() {
        opened.clear();
        ui->FileManager->Opener = [this](std::string_view folder) {
            opened << QString::fromStdString(FileUri(folder));
            return true;
        };
    }

    void DropForm() {
        ui.reset();
        form.reset();
        t.reset();
    }
};

// A click on a row of a list, as the user clicks it.
inline void ClickRow(QAbstractItemView* view, int row, Qt::KeyboardModifiers mods = {}) {
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
}
