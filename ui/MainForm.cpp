#include "ui/MainForm.h"

#include "scan/FolderAndExtInfo.h"
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/ListModelTexts.h"
#include "util/UVerInfo.h"
#include "util/usutl.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    CreateComponents();
    ConnectComponents();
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
    AboutText->installEventFilter(this);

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
    connect(FoldersListView, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        PopupMenu1->popup(FoldersListView->viewport()->mapToGlobal(pos));
    });
    connect(ExtInstancesList, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        PopupMenu2->popup(ExtInstancesList->viewport()->mapToGlobal(pos));
    });
}

void TMainForm::FormCreate() {
    setWindowTitle(QString::asprintf("%s - %s", windowTitle().toUtf8().constData(),
                                     GetExeFileVersion().c_str()));
    DiskTreeViewSelectionChanged(DiskTreeView);
    FolderInfo = std::make_unique<TFolderAndExtInfo>();
    FolderInfo->OnProgress = [this](TFolderAndExtInfo& sender, std::string_view path, bool& stop) {
        ScanProgress(sender, path, stop);
    };
    UpdateFolderSelection();
    ShowTreePathInStatus();
    SetActivePage(RootPage);
}

void TMainForm::FormDestroy() {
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
    FormCloseQuery();
    event->accept();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FShownOnce) return;
    FShownOnce = true;
    // 809 by 434 is the outer size: take off the frame that the window
    // manager adds, and centre the whole on the screen.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(QSize(809, 434) - frame);
    if (const QScreen* s = screen()) {
        QRect outer(QPoint(), QSize(809, 434));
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
    } else if (watched == AboutText && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && AboutText->rect().contains(mouse->pos()))
            AboutTextClick();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SetStatusText(int Panel, std::string_view Bytes) {
    StatusPanels[static_cast<size_t>(Panel)]->setText(DisplayText(Bytes));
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
    const QString caption = ScanBtn->text();
    ScanBtn->setText(QStringLiteral("Stop"));
    Panel3->setEnabled(false);
    StopRequested = false;
    {
        // Restores the button and the tree on every way out, an exception included.
        struct TScanGuard {
            TMainForm* Form;
            const QString& Caption;
            ~TScanGuard() {
                Form->ScanBtn->setText(Caption);
                Form->Panel3->setEnabled(true);
            }
        } guard{this, caption};

        ClearListView(FoldersListView);
        ClearListView(ExtView);
        ClearListView(ExtRootView);
        StatusPanels[1]->clear();
        // Detaches the file list before Scan frees the buffers it shows.
        UpdateFolderSelection();
        FProgress.Restart();
        if (FolderInfo->Scan(Path)) {
            FolderList->Fill(FolderInfo->Folders);
            StatusPanels[1]->setText(
                QString::asprintf(" %s  [%s]", IntToThousands(FolderInfo->TotalSize()).c_str(),
                                  DisplayText(DiskTreeView->SelectedPath()).toUtf8().constData()));
            ShowTreePathInStatus();
        } else {
            StatusPanels[1]->setText(QStringLiteral("[interrupted]"));
            SetStatusText(0, FProgress.LastPath());
        }
    }
    FillExtensionList(ExtRootView, FolderInfo->Extensions, FolderInfo->TotalSize());
}

void TMainForm::ScanProgress(TFolderAndExtInfo&, std::string_view Path, bool& Stop) {
    const bool due = FProgress.Entered(Path);
    if (StopRequested) Stop = true;
    if (due) {
        SetStatusText(0, Path);
        QCoreApplication::processEvents();
    }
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

void TMainForm::AboutTextClick() {
    if (FAboutForm != nullptr) FAboutForm->exec();
}
