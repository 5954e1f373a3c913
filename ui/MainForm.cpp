#include "ui/MainForm.h"

#include "platform/Paths.h"
#include "scan/FolderAndExtInfo.h"
#include "scan/ScanRecords.h"
#include "store/StoredScanMaker.h"
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/FormPieces.h"
#include "ui/ListModelTexts.h"
#include "ui/QuorvixApplication.h"
#include "ui/StatusPanel.h"
#include "util/UVerInfo.h"
#include "util/usutl.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <cstring>
#include <new>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    CreateComponents();
    CreateScanCounts();
    ConnectComponents();
    CreateTreemap();
    CreateHistory();
    CreateActionKeys();
    CreateSizeChoices();
    FormCreate();
}

TMainForm::~TMainForm() {
    // The widgets go after this body and still report changes on their way:
    // none may reach a handler of a window that is half gone.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    FormDestroy();
}

void TMainForm::ConnectComponents() {
    connect(ScanBtn, &QPushButton::clicked, this, &TMainForm::ScanBtnClick);
    connect(DiskTreeView, &TDiskTreeView::OnSelectionChanged, this,
            &TMainForm::DiskTreeViewSelectionChanged);
    connect(DiskTreeView, &TDiskTreeView::OnTreeEvent, this, &TMainForm::DiskTreeViewTreeEvent);
    DiskTreeView->installEventFilter(this);
    Panel20->installEventFilter(this);
    FoldersListView->installEventFilter(this);
    ExtInstancesList->installEventFilter(this);
    connect(AboutText, &TLinkLabel::Activated, this, &TMainForm::AboutTextClick);

    // A change of rows reports one event: the new row when one became
    // selected, else the row that lost the selection.
    const auto onSelect = [this](QTreeView* view, auto handler) {
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [view, handler](const QItemSelection& selected, const QItemSelection& deselected) {
                    if (!selected.isEmpty())
                        handler(view, selected.indexes().first().row(), true);
                    else if (!deselected.isEmpty())
                        handler(view, deselected.indexes().first().row(), false);
                });
    };
    onSelect(FoldersListView, [this](QTreeView*, int row, bool selected) {
        FoldersListViewSelectItem(row, selected);
    });
    for (QTreeView* view : {ExtView, ExtRootView})
        onSelect(view, [this](QTreeView* sender, int row, bool selected) {
            ExtListsSelectItem(sender, row, selected);
        });
    connect(ExtPageControl, &QTabWidget::currentChanged, this, [this] {
        if (!FChangingPage) ExtPageControlChange();
    });

    connect(RescanBtn, &QPushButton::clicked, this, &TMainForm::RescanBtnClick);
    connect(ShowInExpBtn, &QPushButton::clicked, this, &TMainForm::ShowInExpBtnClick);
    connect(Collect1, &QAction::triggered, this, &TMainForm::RecolBtnClick);
    connect(OpeninExplorer1, &QAction::triggered, this, &TMainForm::ExplorerBtnClick);
    connect(Copypath1, &QAction::triggered, this, &TMainForm::Copypath1Click);
    connect(ShowInFolder2, &QAction::triggered, this, &TMainForm::ShowInFolder2Click);
    connect(CopyPath2, &QAction::triggered, this, &TMainForm::CopyPath2Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TMainForm::PopupMenu1Popup);
    connect(PopupMenu2, &QMenu::aboutToShow, this, &TMainForm::PopupMenu2Popup);
    connect(FoldersListView, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { ShowListMenu(FoldersListView, PopupMenu1, pos); });
    connect(ExtInstancesList, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { ShowListMenu(ExtInstancesList, PopupMenu2, pos); });
}

void TMainForm::FormCreate() {
    setWindowTitle(QString::asprintf("%s - %s", windowTitle().toUtf8().constData(),
                                     GetExeFileVersion().c_str()));
    DiskTreeViewSelectionChanged(DiskTreeView);
    CreateEngine();
    UpdateFolderSelection();
    ShowTreePathInStatus();
    SetActivePage(RootPage);
    KeepPathsLeftToRight();
}

void TMainForm::KeepPathsLeftToRight() {
    // Under a right-to-left layout (-reverse, or the language's) a path's
    // separators and dots would be reordered: "/usr/lib" shows as
    // "usr/lib/". The lists and status panels that show paths and
    // extensions keep the left-to-right direction; the rest mirrors.
    for (QWidget* w :
         std::initializer_list<QWidget*>{FoldersListView, ExtView, ExtRootView, ExtInstancesList,
                                         StatusPanels[0], StatusPanels[1]})
        w->setLayoutDirection(Qt::LeftToRight);
}

void TMainForm::CreateEngine() {
    FolderInfo = std::make_unique<TFolderAndExtInfo>();
    FolderInfo->DiskUsage = DiskUse1->isChecked();
    FolderInfo->OnProgress = [this](TFolderAndExtInfo& sender, std::string_view path, bool& stop) {
        ScanProgress(sender, path, stop);
    };
    FolderInfo->OnPoll = [this](TFolderAndExtInfo& sender, bool& stop) { ScanPoll(sender, stop); };
}

void TMainForm::FormDestroy() {
    WaitForKeeping();
    TreemapScanStarting();
    ClearFileList();
    // The views outlive this body and may still lay out their rows.
    FolderList->Clear();
    ExtList->Clear();
    ExtRootList->Clear();
    FolderInfo.reset();
}

void TMainForm::FormCloseQuery() {
    // The close is never refused; a running scan ends at its next folder and
    // the program once the scan has returned to the event loop.
    if (FolderInfo->Busy()) StopRequested = true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    KeepTreemapGeometry();
    FormCloseQuery();
    event->accept();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FShownOnce) return;
    FShownOnce = true;
    // 809 by 434 is the outer size: take off the frame that the window
    // manager adds, and centre the whole on the screen, which it must fit.
    const QSize frame = frameGeometry().size() - geometry().size();
    QSize outerSize = Scaled(QSize(809, 434));
    if (const QScreen* s = screen()) outerSize = outerSize.boundedTo(s->availableGeometry().size());
    resize((outerSize - frame).expandedTo(minimumSizeHint()));
    // The columns keep the layout's widths in the final size; growth beyond
    // it is for the lists.
    if (QLayout* l = centralWidget()->layout()) l->activate();
    SetColumnSizes();
    if (const QScreen* s = screen()) {
        QRect outer(QPoint(), outerSize);
        outer.moveCenter(s->availableGeometry().center());
        move(outer.topLeft());
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DiskTreeView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        DiskTreeViewKeyDown(DiskTreeView, key->key(), key->modifiers());
    } else if (watched == Panel20 && event->type() == QEvent::Resize) {
        Panel20Resize();
    } else if ((watched == FoldersListView || watched == ExtInstancesList) &&
               event->type() == QEvent::KeyPress) {
        if (ListKeyPress(static_cast<QAbstractItemView*>(watched), static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::ListKeyPress(QAbstractItemView* View, const QKeyEvent* Key) {
    // The view's own Ctrl+C copies the clicked cell's text: the row's path
    // is what a user wants, as "Copy path" gives it.
    if (Key->matches(QKeySequence::Copy)) {
        if (View == FoldersListView)
            Copypath1Click();
        else
            CopyPath2Click();
        return true;
    }
    // Enter does what a double click on a row would ask for: scan the folder
    // in its turn, show the file in its folder.
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
        (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (View == FoldersListView)
            RecolBtnClick();
        else
            ShowInFolder2Click();
        return true;
    }
    if (Key->key() == Qt::Key_F10 &&
        (Key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        const QModelIndex current = View->currentIndex();
        const QRect row = current.isValid() ? View->visualRect(current) : QRect();
        ShowListMenu(View, View == FoldersListView ? PopupMenu1 : PopupMenu2,
                     row.isValid() ? row.bottomLeft() : QPoint(0, 0));
        return true;
    }
    return false;
}

void TMainForm::ShowListMenu(QAbstractItemView* View, QMenu* Menu, QPoint Pos) {
    Menu->popup(View->viewport()->mapToGlobal(Pos));
}

void TMainForm::SetStatusText(int Panel, std::string_view Bytes) {
    StatusPanels[static_cast<size_t>(Panel)]->SetFullText(DisplayText(Bytes));
}

void TMainForm::ShowTreePathInStatus() {
    SetStatusText(0, DiskTreeView->SelectedPath());
}

void TMainForm::ScanBtnClick() {
    if (FolderInfo->Busy()) {
        // The button reads "Stop": the scan ends at the next folder it enters.
        StopRequested = true;
        return;
    }
    const std::string path = DiskTreeView->SelectedPath();
    if (!path.empty()) ScanPath(path);
}

void TMainForm::ScanPath(const std::string& Path) {
    RunScan(TScanSource{Path, nullptr});
}

void TMainForm::RunScan(const TScanSource& Source) {
    // A nested call from the event pump of a running scan would free the
    // records that the running walk fills.
    if (FolderInfo->Busy()) return;
    const QString caption = ScanBtn->text();
    ScanBtn->setText(QStringLiteral("Stop"));
    // "Stop" works whatever the tree's selection (a scan file names no
    // folder of the tree).
    ScanBtn->setEnabled(true);
    Panel3->setEnabled(false);
    StopRequested = false;
    bool outOfMemory = false;
    bool walked = false;
    {
        // Restores the button and the tree on every way out, an exception included.
        struct TScanGuard {
            TMainForm* Form;
            const QString& Caption;
            ~TScanGuard() {
                Form->ScanBtn->setText(Caption);
                Form->Panel3->setEnabled(true);
                Form->DiskTreeViewSelectionChanged(Form->DiskTreeView);
            }
        } guard{this, caption};

        ClearListView(FoldersListView);
        ClearListView(ExtView);
        ClearListView(ExtRootView);
        StatusPanels[1]->SetFullText(QString());
        ShowScanErrors();
        // Detaches the file list before Scan frees the buffers it shows.
        UpdateFolderSelection();
        TreemapScanStarting();
        FScanFile.reset();
        FProgress.Restart();
        FCountsPacer.Restart();
        FScanStart = std::chrono::steady_clock::now();
        if (!Source.File) StartKeeping(Source.Folder);
        try {
            walked = WalkSource(Source);
            if (walked) {
                FScanFile = Source.File;
                FScanDone = true;
                FolderList->Fill(FolderInfo->Folders, FolderInfo->Errors());
                FResultPath = FolderInfo->RootPath();
                FResultDiskUsage = FolderInfo->DiskUsage;
                ShowResultLine();
                ShowTreePathInStatus();
                ShowScanFileInStatus();
                ShowScanTime(true);
            } else {
                ShowScanTime(false);
                StatusPanels[1]->SetFullText(QStringLiteral("[interrupted]"));
                SetStatusText(0, FProgress.LastPath());
                ReleaseMemory();
            }
        } catch (const std::bad_alloc&) {
            // Nothing that allocates may run before the results are gone.
            outOfMemory = true;
        }
        if (outOfMemory) {
            KeepScan(false);
            ClearFileList();
            FolderList->Clear();
            FolderInfo.reset();
            CreateEngine();
            ReleaseMemory();
        }
    }
    if (outOfMemory) {
        TQuorvixApplication::ShowException(QStringLiteral("Out of memory."));
        return;
    }
    ShowScanErrors();
    FillExtensionList(ExtRootView, FolderInfo->Extensions, FolderInfo->TotalSize());
    TreemapScanFinished();
    KeepScan(walked);
}

void TMainForm::ReleaseMemory() {
#ifdef __GLIBC__
    // The freed records are many small blocks, which free() keeps for the
    // next allocation: hand the free pages back to the system.
    malloc_trim(0);
#endif
}

void TMainForm::ScanProgress(TFolderAndExtInfo&, std::string_view Path, bool& Stop) {
    // The walk ends at this folder when a stop is asked: it is the last one
    // entered, kept for the status line.
    const bool due = FProgress.Entered(Path, StopRequested);
    if (StopRequested) Stop = true;
    if (due) {
        SetStatusText(0, Path);
        ShowScanCounts();
        QCoreApplication::processEvents();
    }
}

void TMainForm::ScanPoll(TFolderAndExtInfo&, bool& Stop) {
    if (StopRequested) Stop = true;
    if (FProgress.Poll()) {
        ShowScanCounts();
        QCoreApplication::processEvents();
    }
}

void TMainForm::CreateScanCounts() {
    ScanCounts = new QLabel(StatusBar);
    ScanCounts->setObjectName(QStringLiteral("ScanCounts"));
    StatusBar->addPermanentWidget(ScanCounts);
}

namespace {

QString Seconds(std::chrono::steady_clock::duration d) {
    return QString::number(std::chrono::duration<double>(d).count(), 'f', 1) + QStringLiteral(" s");
}

} // namespace

void TMainForm::ShowScanCounts() {
    // Called on the engine's thread between folders: the records are still.
    if (!FCountsPacer.Due()) return;
    const TScanCounts c = FolderInfo->Counts();
    const TSizeUnits units = SizeUnits();
    const QString bytes =
        units == TSizeUnits::Binary
            ? SizeText(c.Bytes, units)
            : QString::fromStdString(IntToThousands(c.Bytes)) + QStringLiteral(" bytes");
    ScanCounts->setText(QStringLiteral("%1 folders, %2 files, %3, %4")
                            .arg(QString::fromStdString(IntToThousands(c.Folders)),
                                 QString::fromStdString(IntToThousands(c.Files)), bytes,
                                 Seconds(std::chrono::steady_clock::now() - FScanStart)));
}

void TMainForm::ShowScanTime(bool Done) {
    const QString took = Seconds(std::chrono::steady_clock::now() - FScanStart);
    ScanCounts->setText(Done ? QStringLiteral("Scanned in %1").arg(took)
                             : QStringLiteral("Stopped after %1").arg(took));
}

void TMainForm::DiskTreeViewSelectionChanged(TDiskTreeView* Sender) {
    ScanBtn->setEnabled(!Sender->SelectedPath().empty());
}

void TMainForm::DiskTreeViewTreeEvent(TDiskTreeView*, TDiskTreeViewEvent Event) {
    if (Event == dteBeginLoad) {
        if (!FBusyCursor) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        FBusyCursor = true;
    } else if (Event == dteEndLoad) {
        if (FBusyCursor) QGuiApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
}

void TMainForm::DiskTreeViewKeyDown(TDiskTreeView* Sender, int Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_F5) Sender->RefreshTree();
}

void TMainForm::ShowScanErrors() {
    const std::vector<TScanError>& errors = FolderInfo->Errors();
    if (errors.empty() || FolderInfo->Busy()) {
        ScanWarning->hide();
        ScanWarning->setToolTip(QString());
        ScanWarning->setText(QString());
        return;
    }
    const std::string_view root = StripTrailingDelim(FolderInfo->RootPath());
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    QString tip;
    const bool rootFailed = errors.size() == 1 && errors.front().Path == root;
    ScanWarning->setText(rootFailed ? QStringLiteral("Cannot read this folder") : QString());
    if (rootFailed) {
        tip = QStringLiteral("Cannot read the scanned folder %1: %2")
                  .arg(DisplayText(root), reason(errors.front().Error));
    } else {
        tip = errors.size() == 1
                  ? QStringLiteral("1 folder could not be read:")
                  : QStringLiteral("%1 folders could not be read:").arg(errors.size());
        // Enough to see what went wrong; the folder list marks every one.
        constexpr size_t kShown = 10;
        for (size_t i = 0; i < errors.size() && i < kShown; ++i)
            tip += QStringLiteral("\n%1: %2")
                       .arg(DisplayText(errors[i].Path), reason(errors[i].Error));
        if (errors.size() > kShown) tip += QStringLiteral("\n…");
    }
    ScanWarning->setToolTip(tip);
    ScanWarning->setAccessibleName(tip);
    ScanWarning->show();
}

void TMainForm::AboutTextClick() {
    if (FAboutForm != nullptr) FAboutForm->exec();
}
