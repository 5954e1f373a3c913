// The main window: the disk tree to pick a folder, the scan command with its
// progress and stop, and the four result lists over the engine's records.
// The window owns the scan engine (FolderInfo) and every widget below it;
// the list models only point into the engine's buffers and are detached
// before each scan, which frees them. Its inside is private: the tests and
// the benchmarks find a widget, model or action by its object name.
// Files: MainForm.cpp (start-up, scan, tree events), MainFormLists.cpp (the
// result lists), MainFormActions.cpp (the folder and file actions),
// MainFormLayout.cpp (the widgets and their places), MainFormTreemap.cpp
// (the treemap window tied to the lists).
#pragma once

#include "ui/FileManager.h"
#include "ui/FormPieces.h"
#include "ui/ListModelTexts.h"
#include "ui/ScanProgress.h"
#include "ui/StatusPanel.h"
#include "ui/uDskTreeView.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QByteArray;
class QKeyEvent;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QAbstractItemView;
class QTableView;
class QTreeView;
class TControlAligner;
class TFillSplitter;
class TExtensionBuffer;
class TExtensionListModel;
class TFileBuffer;
class TFileListModel;
class TFolderAndExtInfo;
class TFolderListModel;
class THistoryForm;
class TStoredScanMaker;
class QThread;
class TTreemapForm;

// The window's parts go by the names its layout gives them, kept as they are
// because the handlers' names and the object names follow them:
//   Panel3           left column: "Choose folder" and DiskTreeView, the disk tree
//   ScanBtn          "Scan Folder" under the tree, in the band ControlAligner1
//   Splitter1        between the left column and the rest
//   FoldersListView  middle column: "Compare sub-folders sorted by size"
//   RescanBtn        "Scan Selected" under the folder list (band ControlAligner2)
//   ShowInExpBtn     "Show Folder" beside it
//   Splitter2        between the folder list and the right column
//   Panel20          right column: the tabs, the file list, the About link
//   ExtPageControl   the tabs "Selected" (SelExtTab, ExtView) and "Root"
//                    (RootExtTab, ExtRootView): sizes by type of file
//   Splitter4        between the tabs and the file list
//   ExtInstancesList the file list in ExtFileListPanel: the files of one type
//   AboutText        the "About" link at the right of the tabs' row
//   StatusPanels     the two panels of StatusBar: the folder being read or
//                    chosen, then the finished scan's total and folder
//   PopupMenu1       the folder list's menu: Collect1 "Scan Selected",
//                    OpeninExplorer1 "Show Folder", Copypath1 "Copy path"
//   PopupMenu2       the file list's menu: ShowInFolder2 "Show in Folder",
//                    CopyPath2 "Copy path"
// Handlers are named after a part and its event (ScanBtnClick); two answer
// a part of another name: RecolBtnClick is Collect1's, ExplorerBtnClick
// OpeninExplorer1's. Panel20Resize keeps AboutText at the right.

class TMainForm : public QMainWindow {
    Q_OBJECT
    struct TScanFileSource;

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The About box that the "About" link shows; not owned.
    void SetAboutForm(QDialog* form) { FAboutForm = form; }

    // The folder given on the command line: selected in the tree and scanned
    // as by "Scan Folder"; one that is not a folder is named in a message.
    void OpenFolderAtStart(const std::string& Path);
    // Scans the folder Path and shows the result (RunScan).
    void ScanPath(const std::string& Path);
    // Reads a scan file and shows it as a scan of the folder it names; a file
    // that cannot be read is named with the fault's place in a message, or
    // in *Error when given. MainFormScanFile.cpp.
    // Title names the file in the status panel instead of its name (a
    // stored scan's, say).
    bool OpenScanFile(const std::string& File, QString* Error = nullptr,
                      const QString& Title = QString());
    // The scan file whose results are shown; empty after a scan here.
    const std::string& ScanFileShown() const;
    const TFolderAndExtInfo& Engine() const { return *FolderInfo; }

    // How many scans of each folder "Keep Scans" leaves in the store.
    static constexpr int ScansKept = 20;

Q_SIGNALS:
    // A scan kept in the default store by "Keep Scans", or the reason it
    // could not be (then also in the status bar).
    void ScanKept(const QString& Error);

public:
    // The pages of ExtPageControl.
    static constexpr int SelectedPage = 0;
    static constexpr int RootPage = 1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    // Handlers, named as the layout wires them.
    void FormCreate();
    void FormDestroy();
    void FormCloseQuery();
    void ScanBtnClick();
    void DiskTreeViewSelectionChanged(TDiskTreeView* Sender);
    void DiskTreeViewTreeEvent(TDiskTreeView* Sender, TDiskTreeViewEvent Event);
    void DiskTreeViewKeyDown(TDiskTreeView* Sender, int Key, Qt::KeyboardModifiers Shift);
    void FoldersListViewSelectItem(int Row, bool Selected);
    void ExtListsSelectItem(QTreeView* Sender, int Row, bool Selected);
    void ExtPageControlChange();
    void Panel20Resize();
    void PopupMenu1Popup();
    void PopupMenu2Popup();
    void AboutTextClick();
    void RescanBtnClick();
    void RecolBtnClick();
    void ShowInExpBtnClick();
    void ExplorerBtnClick();
    void Copypath1Click();
    void ShowInFolder2Click();
    void CopyPath2Click();
    void ShowTreemap1Click();
    void SizesInUnits1Click();
    void DiskUse1Click();
    void LargestFiles1Click();

private:
    // Components, named as the window's layout names them; each widget,
    // model and action also carries its name as its object name.
    QWidget* Panel3 = nullptr;
    TDiskTreeView* DiskTreeView = nullptr;
    QPushButton* ScanBtn = nullptr;
    TControlAligner* ControlAligner1 = nullptr;
    TFillSplitter* Splitter1 = nullptr;
    QTreeView* FoldersListView = nullptr;
    QPushButton* RescanBtn = nullptr;
    QPushButton* ShowInExpBtn = nullptr;
    TControlAligner* ControlAligner2 = nullptr;
    TFillSplitter* Splitter2 = nullptr;
    QWidget* Panel20 = nullptr;
    QTabWidget* ExtPageControl = nullptr;
    QWidget* SelExtTab = nullptr;
    QWidget* RootExtTab = nullptr;
    QTreeView* ExtView = nullptr;
    QTreeView* ExtRootView = nullptr;
    TFillSplitter* Splitter4 = nullptr;
    QWidget* ExtFileListPanel = nullptr;
    QTableView* ExtInstancesList = nullptr;
    TLinkLabel* AboutText = nullptr;
    QStatusBar* StatusBar = nullptr;
    std::array<TStatusPanel*, 2> StatusPanels{};
    // Beside the status bar after a scan that could not read some folders.
    QToolButton* ScanWarning = nullptr;
    // At the status bar's end: what the running scan has met and for how
    // long, and afterwards how long it took.
    QLabel* ScanCounts = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Collect1 = nullptr;
    QAction* OpeninExplorer1 = nullptr;
    QAction* Copypath1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* ShowInFolder2 = nullptr;
    QAction* CopyPath2 = nullptr;
    // "Show Treemap", in the folder list's menu after the menu's first items, and
    // its key in the whole window.
    QAction* ShowTreemap1 = nullptr;
    // "Largest Files", in the folder list's menu after the treemap's item: the
    // largest files of every type below the selected folder, or below the
    // scanned folder when no row is selected, in the file list.
    QAction* LargestFiles1 = nullptr;
    // The treemap's own window; its colours are the extension lists' swatches.
    TTreemapForm* TreemapForm = nullptr;
    // The two choices about sizes, checkable, in both lists' menus after the
    // items above; remembered between runs (MainFormSizes.cpp).
    QAction* SizesInUnits1 = nullptr;
    QAction* DiskUse1 = nullptr;
    // "Scan History" and its window of stored scans (MainFormHistory.cpp).
    QAction* ShowHistory1 = nullptr;
    THistoryForm* HistoryForm = nullptr;
    void CreateHistory();
    // "Keep Scans", checkable, after the size choices; remembered. While on,
    // a scan of a folder (never of a scan file) is recorded as it is walked
    // and stored after the lists are filled, on a thread of its own.
    QAction* KeepScans1 = nullptr;
    std::unique_ptr<TStoredScanMaker> FKeeper;
    int64_t FKeepStarted = 0;
    QThread* FKeepThread = nullptr;
    // Before the walk of the folder Folder.
    void CreateKeepScans();
    void StartKeeping(const std::string& Folder);
    // After the walk; Done when it ran to its end.
    void KeepScan(bool Done);
    // One store at a time, and none left running at the window's end.
    void WaitForKeeping();

    TFolderListModel* FolderList = nullptr;
    TExtensionListModel* ExtList = nullptr;
    TExtensionListModel* ExtRootList = nullptr;
    TFileListModel* FileList = nullptr;
    // What "Largest Files" shows: references to the engine's file records,
    // dropped with the file list (ClearFileList), so before every scan.
    std::unique_ptr<TFileBuffer> FLargestFiles;

    // Opens folders and shows files for the actions; owned by the window.
    TFileManager* FileManager = nullptr;

    // The folder of the selected folder row, selected in the tree too, scanned.
    void ScanSelectedFolder();
    void ShowTreePathInStatus();

    // The result lists.
    void ClearListView(QAbstractItemView* View);
    void FillExtensionList(QTreeView* View, TExtensionBuffer& Buffer, int64_t Total);
    void UpdateFolderSelection();
    void UpdateFolderActions(bool Enabled);
    TExtensionBuffer* SelectedFolderExtensions(int64_t* Size = nullptr) const;
    void ShowExtensionFiles(QTreeView* View, int Row);
    void ShowFiles(TExtensionBuffer* Buffer, int Index);
    void ClearFileList();

    // The folder and file actions, on the bytes of the selected rows' records;
    // empty paths when no row is selected.
    void OpenSelectedFolder();
    std::string SelectedFolderPath() const;
    // Invokable by name, for the tests that compare it with the clipboard.
    Q_INVOKABLE std::string SelectedFilePath() const;
    // The path as text and as a file URI: the URI keeps bytes that are not
    // UTF-8, which the text cannot.
    static void SetClipboardText(std::string_view Bytes);

    // The treemap's side of the window (MainFormTreemap.cpp).
    void CreateTreemap();
    // Puts the treemap window beside this one, where the screen has room.
    void PlaceTreemap();
    // The treemap's place and size, for the next time it opens.
    void KeepTreemapGeometry();
    // The map of the selected folder row, or of the scan's root.
    void ShowTreemapFolder();
    // Before a scan frees the records the map reads, and after it.
    void TreemapScanStarting();
    void TreemapScanFinished();
    // The tiles of the type whose files the file list shows stand out.
    void TreemapFollowFiles(const TExtensionBuffer* Buffer, int Index);
    void TreemapExtensionClicked(const QByteArray& Ext);
    void TreemapFileClicked(const QByteArray& Path);
    void TreemapFolderActivated(const QByteArray& Path);

    // The size choices (MainFormSizes.cpp): made after the menus' own items.
    void CreateSizeChoices();
    TSizeUnits SizeUnits() const;
    // Every size shown takes the chosen form again.
    void ApplySizeUnits();
    // Status panel 1 after a finished scan: its total, its path, and what
    // was counted when that was disk use.
    void ShowResultLine();

    void CreateComponents();
    void ConnectComponents();
    // The keys shown beside the menu items, and the items added after the
    // treemap's (MainFormActions.cpp).
    void CreateActionKeys();
    void KeepPathsLeftToRight();
    void CreateEngine();
    // The layout's widths of the columns and height of the file list.
    void SetColumnSizes();
    void ScanProgress(TFolderAndExtInfo& Sender, std::string_view Path, bool& Stop);
    void ScanPoll(TFolderAndExtInfo& Sender, bool& Stop);
    void CreateScanCounts();
    // The counts of the running scan, when their interval has passed.
    void ShowScanCounts();
    void ShowScanTime(bool Done);
    // The warning beside the status bar for the folders the last scan could
    // not read; hidden when there were none.
    void ShowScanErrors();
    // What a scan walks: the folder Folder of this machine, or the scan file
    // File, opened and not yet read, whose tree is rooted at Folder.
    struct TScanSource {
        std::string Folder;
        std::shared_ptr<TScanFileSource> File;
    };
    // The one place a scan runs: under the busy guard it clears the lists,
    // walks Source and fills the lists and the status line. Does nothing
    // while a scan runs.
    //
    // Re-entrancy: the progress routine (ScanProgress, ScanPoll) runs the
    // event loop inside the engine's Scan, so every slot can run nested in a
    // scan. FolderInfo->Busy() is the guard, true for exactly that span:
    // RunScan, ScanSelectedFolder and the treemap's handlers return at once
    // under it; ScanBtnClick, FormCloseQuery and the session's end only set
    // StopRequested. Everything else is harmless because the lists are empty
    // (so their actions are disabled) and the tree (Panel3) is disabled.
    void RunScan(const TScanSource& Source);
    // The engine's walk of Source (MainFormScanFile.cpp); true when it ran
    // to its end.
    bool WalkSource(const TScanSource& Source);
    // Names the scan file, its root and its date in status panel 0.
    void ShowScanFileInStatus();
    // True for a path of a scan made here or one that exists here; else says
    // that the scan came from a file.
    bool PathIsHere(const std::string& Path);
    // Gives the freed results' memory back to the system.
    static void ReleaseMemory();
    void SetStatusText(int Panel, std::string_view Bytes);
    // A change of the page by the program, which ExtPageControlChange ignores.
    void SetActivePage(int Index);
    static int SelectedRow(const QAbstractItemView* View);
    // The pop-up menu of a list at Pos, in the coordinates of its viewport.
    void ShowListMenu(QAbstractItemView* View, QMenu* Menu, QPoint Pos);
    // Ctrl+C, Enter and Shift+F10 in the folder and file lists.
    bool ListKeyPress(QAbstractItemView* View, const QKeyEvent* Key);

    std::unique_ptr<TFolderAndExtInfo> FolderInfo;
    std::shared_ptr<TScanFileSource> FScanFile; // the scan file shown, if any
    bool StopRequested = false;
    TScanProgress FProgress;
    // The pace of ScanCounts while a scan runs, and the scan's clock.
    TProgressPacer FCountsPacer{std::chrono::milliseconds(100)};
    std::chrono::steady_clock::time_point FScanStart;
    QDialog* FAboutForm = nullptr;
    bool FChangingPage = false;
    bool FBusyCursor = false;
    bool FShownOnce = false;
    // A scan has finished and its results are there to draw.
    bool FScanDone = false;
    // The path that status panel 1 names, and whether that scan counted disk use.
    std::string FResultPath;
    bool FResultDiskUsage = false;
};
