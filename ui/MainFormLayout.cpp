// The main window's widgets and their places. Every pixel size is given
// unscaled and scaled to the desktop's font (ui/FormPieces.h).
#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FileManager.h"
#include "ui/FillSplitter.h"
#include "ui/FolderListModel.h"
#include "ui/FormPieces.h"
#include "ui/ListDelegates.h"
#include "ui/MainForm.h"
#include "ui/ReportTableView.h"
#include "ui/StatusPanel.h"
#include "ui/uctrlaln.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The last column takes the width the others leave, never less than it was
// made with, so that a wider window shows more of the paths.
class TLastColumnFiller final : public QObject {
public:
    TLastColumnFiller(QAbstractItemView* view, int least)
        : QObject(view), FHeader(ColumnHeader(view)), FViewport(view->viewport()), FLeast(least) {
        FViewport->installEventFilter(this);
    }

protected:
    // Only the address is compared: the filter also sees the events of a
    // viewport that is going away with its view.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == FViewport) Fill();
        return QObject::eventFilter(watched, event);
    }

private:
    void Fill() {
        const int last = FHeader->count() - 1;
        if (last < 0) return;
        int others = 0;
        for (int c = 0; c < last; ++c)
            others += FHeader->sectionSize(c);
        FHeader->resizeSection(last, std::max(FLeast, FViewport->width() - others));
    }

    QHeaderView* FHeader;
    QWidget* FViewport;
    int FLeast;
};

// A report-style list: header row, whole rows, one selected row at most that
// stays visible without the focus, no sorting, the columns at the widths given.
template <class TView = QTreeView>
TView* MakeListView(QAbstractItemModel* model, std::initializer_list<int> widths, QWidget* parent) {
    auto* view = new TView(parent);
    view->setModel(model);
    if constexpr (std::is_same_v<TView, QTreeView>) {
        view->setRootIsDecorated(false);
        view->setItemsExpandable(false);
        view->setUniformRowHeights(true);
        view->setAllColumnsShowFocus(true);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setItemDelegate(new TCellToolTipDelegate(view));
    QHeaderView* header = ColumnHeader(view);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    // A title never cut, whatever the font and the style's margins.
    int column = 0;
    for (int w : widths) {
        header->resizeSection(column, std::max(ScaledX(w), header->sectionSizeHint(column)));
        ++column;
    }
    KeepSelectionColours(view);
    return view;
}

// The width at which button shows its whole caption, in the style it will
// be shown with.
int ButtonLeastWidth(QPushButton* button) {
    button->ensurePolished();
    return button->sizeHint().width();
}

QPushButton* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setFont(LayoutFont(QStringLiteral("Verdana"), 15));
    button->resize(Scaled(QSize(130, 25)));
    return button;
}

// A band 43 high whose aligner places the given buttons, made as its children.
QWidget* MakeButtonBand(TControlAligner*& aligner, QWidget* parent, const QString& name) {
    auto* band = new QWidget(parent);
    band->setFixedHeight(ScaledY(43));
    aligner = new TControlAligner(band);
    aligner->setObjectName(name);
    Column(band, 0, 0, 0, 0)->addWidget(aligner);
    return band;
}

// The band's entry for button: its full width while the cell has room,
// narrower down to what its caption needs when the window is made narrow,
// so that two buttons never lie over each other.
void AlignButton(TControlAligner* aligner, QPushButton* button) {
    // Taken first: each setting below places the button anew.
    const int full = button->width();
    const int least = std::min(full, ButtonLeastWidth(button));
    TControlAlignerItem* item = aligner->Controls()->Add(button);
    item->SetMaxWidth(full);
    item->SetMinWidth(least);
    item->SetAlignSpacing(ScaledX(2));
    item->SetAlign(ciaHoriz);
}

// The window's splitters: a thin bar, and no pane can be dragged shut; the
// pane filler takes what the splitter gains or loses.
TFillSplitter* MakeSplitter(Qt::Orientation orientation, int filler, QWidget* parent,
                            const QString& name) {
    auto* splitter = new TFillSplitter(orientation, filler, parent);
    splitter->setObjectName(name);
    splitter->setHandleWidth(2);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

} // namespace

void TMainForm::CreateComponents() {
    setWindowTitle(QStringLiteral("Quorvix"));
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 11));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* frame = Column(central, ScaledX(8), ScaledY(2), ScaledX(8), 0);

    Splitter1 = MakeSplitter(Qt::Horizontal, 1, central, QStringLiteral("Splitter1"));
    frame->addWidget(Splitter1);

    // Left column: the tree under its header, the Scan button below, outside
    // Panel3, so that disabling the tree leaves "Stop" usable.
    auto* left = new QWidget(Splitter1);
    auto* leftLayout = Column(left, 0, 0, ScaledX(4), 0);
    Panel3 = new QWidget(left);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* panel3Layout = Column(Panel3, 0, 0, 0, 0);
    panel3Layout->addWidget(MakeHeaderRow(QStringLiteral("Choose folder"), Panel3));
    DiskTreeView = new TDiskTreeView(Panel3);
    DiskTreeView->setObjectName(QStringLiteral("DiskTreeView"));
    DiskTreeView->setIndentation(ScaledX(19));
    panel3Layout->addWidget(DiskTreeView, 1);
    leftLayout->addWidget(Panel3, 1);
    QWidget* scanBand = MakeButtonBand(ControlAligner1, left, QStringLiteral("ControlAligner1"));
    ScanBtn = MakeButton(QStringLiteral("Scan Folder"), scanBand);
    ScanBtn->setObjectName(QStringLiteral("ScanBtn"));
    AlignButton(ControlAligner1, ScanBtn);
    leftLayout->addWidget(scanBand);
    left->setMinimumWidth(ButtonLeastWidth(ScanBtn) + 2 * ScaledX(2) + ScaledX(4));

    Splitter2 = MakeSplitter(Qt::Horizontal, 1, Splitter1, QStringLiteral("Splitter2"));

    // Middle column: the folder list and, between the same spacers, its two
    // buttons.
    auto* middle = new QWidget(Splitter2);
    auto* middleLayout = Column(middle, 0, 0, 0, 0);
    middleLayout->addWidget(
        MakeHeaderRow(QStringLiteral("Compare sub-folders sorted by size"), middle));
    auto* folderBox = new QWidget(middle);
    auto* folderLayout = Column(folderBox, ScaledX(6), 0, ScaledX(4), 0);
    FolderList = new TFolderListModel(this);
    FolderList->setObjectName(QStringLiteral("FolderList"));
    FoldersListView = MakeListView(FolderList, {90, 230}, folderBox);
    FoldersListView->setObjectName(QStringLiteral("FoldersListView"));
    FoldersListView->setContextMenuPolicy(Qt::CustomContextMenu);
    new TLastColumnFiller(FoldersListView, ScaledX(230));
    folderLayout->addWidget(FoldersListView, 1);
    QWidget* folderBand =
        MakeButtonBand(ControlAligner2, folderBox, QStringLiteral("ControlAligner2"));
    RescanBtn = MakeButton(QStringLiteral("Scan Selected"), folderBand);
    RescanBtn->setObjectName(QStringLiteral("RescanBtn"));
    ShowInExpBtn = MakeButton(QStringLiteral("Show Folder"), folderBand);
    ShowInExpBtn->setObjectName(QStringLiteral("ShowInExpBtn"));
    AlignButton(ControlAligner2, RescanBtn);
    AlignButton(ControlAligner2, ShowInExpBtn);
    folderLayout->addWidget(folderBand);
    middleLayout->addWidget(folderBox, 1);
    // Two buttons side by side in equal cells, each with its whole caption.
    middle->setMinimumWidth(
        2 * (std::max(ButtonLeastWidth(RescanBtn), ButtonLeastWidth(ShowInExpBtn)) +
             2 * ScaledX(2)) +
        ScaledX(6) + ScaledX(4));

    // Right column: the extension tabs, the file list under a splitter, and
    // the About link over the tabs' row.
    auto* right = new QWidget(Splitter2);
    auto* rightLayout = Column(right, 0, 0, 0, 0);
    rightLayout->addWidget(MakeHeaderRow(QStringLiteral("Compare types of files"), right));
    auto* panel20Box = new QWidget(right);
    Panel20 = new QWidget(panel20Box);
    Panel20->setObjectName(QStringLiteral("Panel20"));
    Column(panel20Box, ScaledX(5), 0, 0, 0)->addWidget(Panel20);
    rightLayout->addWidget(panel20Box, 1);
    auto* panel20Layout = Column(Panel20, 0, 0, 0, 0);
    Splitter4 = MakeSplitter(Qt::Vertical, 0, Panel20, QStringLiteral("Splitter4"));
    panel20Layout->addWidget(Splitter4);

    auto* pageBox = new QWidget(Splitter4);
    ExtPageControl = new QTabWidget(pageBox);
    ExtPageControl->setObjectName(QStringLiteral("ExtPageControl"));
    Column(pageBox, 0, 0, 0, ScaledY(4))->addWidget(ExtPageControl);
    ExtList = new TExtensionListModel(this);
    ExtList->setObjectName(QStringLiteral("ExtList"));
    ExtRootList = new TExtensionListModel(this);
    ExtRootList->setObjectName(QStringLiteral("ExtRootList"));
    SelExtTab = new QWidget;
    SelExtTab->setObjectName(QStringLiteral("SelExtTab"));
    ExtView = MakeListView(ExtList, {35, 80, 35, 40}, SelExtTab);
    ExtView->setObjectName(QStringLiteral("ExtView"));
    Column(SelExtTab, 2, 2, 2, 2)->addWidget(ExtView);
    RootExtTab = new QWidget;
    RootExtTab->setObjectName(QStringLiteral("RootExtTab"));
    ExtRootView = MakeListView(ExtRootList, {35, 80, 35, 40}, RootExtTab);
    ExtRootView->setObjectName(QStringLiteral("ExtRootView"));
    Column(RootExtTab, 2, 2, 2, 2)->addWidget(ExtRootView);
    ExtPageControl->addTab(SelExtTab, QStringLiteral("Selected"));
    ExtPageControl->addTab(RootExtTab, QStringLiteral("Root"));

    ExtFileListPanel = new QWidget(Splitter4);
    ExtFileListPanel->setObjectName(QStringLiteral("ExtFileListPanel"));
    FileList = new TFileListModel(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    ExtInstancesList = MakeListView<TReportTableView>(FileList, {80, 80, 40}, ExtFileListPanel);
    ExtInstancesList->setObjectName(QStringLiteral("ExtInstancesList"));
    ExtInstancesList->setContextMenuPolicy(Qt::CustomContextMenu);
    new TLastColumnFiller(ExtInstancesList, ScaledX(40));
    Column(ExtFileListPanel, 2, 2 + ScaledY(4), 2, 2)->addWidget(ExtInstancesList);

    AboutText = new TLinkLabel(QStringLiteral("About"),
                               LayoutFont(QStringLiteral("MS Sans Serif"), 11), Panel20);
    AboutText->setObjectName(QStringLiteral("AboutText"));
    AboutText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AboutText->setGeometry(QRect(QPoint(0, ScaledY(2)), Scaled(QSize(47, 17))));
    AboutText->raise();
    // The link stands at the right of the tabs' row, never over a tab.
    right->setMinimumWidth(ScaledX(5) + ExtPageControl->tabBar()->sizeHint().width() +
                           AboutText->width() + ScaledX(8));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    for (size_t i = 0; i < StatusPanels.size(); ++i) {
        StatusPanels[i] = new TStatusPanel(StatusBar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    // Panel 0 is 400 wide where the bar has room and panel 1 takes the rest;
    // in a narrower bar they share it three to two, so that the scan's total
    // stays in sight.
    StatusPanels[0]->setMaximumWidth(ScaledX(400));
    StatusBar->addWidget(StatusPanels[0], 3);
    StatusBar->addWidget(StatusPanels[1], 2);
    // An icon, and words too when the scanned folder itself could not be
    // read; a click shows the details as the tooltip does.
    ScanWarning = new QToolButton(StatusBar);
    ScanWarning->setObjectName(QStringLiteral("ScanWarning"));
    ScanWarning->setAutoRaise(true);
    ScanWarning->setFocusPolicy(Qt::NoFocus);
    ScanWarning->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ScanWarning->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this));
    ScanWarning->hide();
    connect(ScanWarning, &QToolButton::clicked, this, [this] {
        QToolTip::showText(ScanWarning->mapToGlobal(QPoint(0, 0)), ScanWarning->toolTip(),
                           ScanWarning);
    });
    StatusBar->addPermanentWidget(ScanWarning);

    const auto named = [](auto* object, const QString& name) {
        object->setObjectName(name);
        return object;
    };
    PopupMenu1 = named(new QMenu(this), QStringLiteral("PopupMenu1"));
    Collect1 =
        named(PopupMenu1->addAction(QStringLiteral("Scan Selected")), QStringLiteral("Collect1"));
    PopupMenu1->addSeparator();
    OpeninExplorer1 = named(PopupMenu1->addAction(QStringLiteral("Show Folder")),
                            QStringLiteral("OpeninExplorer1"));
    PopupMenu1->addSeparator();
    Copypath1 =
        named(PopupMenu1->addAction(QStringLiteral("Copy path")), QStringLiteral("Copypath1"));
    PopupMenu2 = named(new QMenu(this), QStringLiteral("PopupMenu2"));
    ShowInFolder2 = named(PopupMenu2->addAction(QStringLiteral("Show in Folder")),
                          QStringLiteral("ShowInFolder2"));
    PopupMenu2->addSeparator();
    CopyPath2 =
        named(PopupMenu2->addAction(QStringLiteral("Copy path")), QStringLiteral("CopyPath2"));
    FileManager = new TFileManager(this);
    FileManager->setObjectName(QStringLiteral("FileManager"));

    // Outer size 809 by 434 (the frame is taken off once it is known, see
    // showEvent); the columns 190 + 4 and 353 wide, the file list 94 high.
    resize(Scaled(QSize(809, 434)));
    SetColumnSizes();
}

void TMainForm::SetColumnSizes() {
    const int inner = std::max(Splitter1->width(), width() - 2 * ScaledX(8));
    const int leftWidth = ScaledX(190) + ScaledX(4);
    const int middleWidth = ScaledX(353);
    // Width beyond these goes to the right column, height beyond them to the
    // tab pages; the tree, the folder list and the file list keep theirs
    // until the user drags a splitter.
    Splitter1->SetKeptSizes({leftWidth, inner - leftWidth - 2});
    Splitter2->SetKeptSizes({middleWidth, inner - leftWidth - 2 - middleWidth - 2});
    // In a window narrower than that, the tree and the folder list give
    // first, down to their least widths, so that the extension list keeps
    // every column in sight. The tab widget places its page only when first
    // drawn: its frame is asked of the style, as the widget itself asks it.
    if (ExtPageControl->isVisible()) {
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(ExtPageControl);
        frame.lineWidth =
            style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, ExtPageControl);
        frame.tabBarSize = ExtPageControl->tabBar()->sizeHint();
        const QRect page = ExtPageControl->style()->subElementRect(QStyle::SE_TabWidgetTabContents,
                                                                   &frame, ExtPageControl);
        const QMargins pageMargins = SelExtTab->layout()->contentsMargins();
        const int list = ExtView->header()->length() + 2 * ExtView->frameWidth() +
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ExtView);
        QWidget* const middle = Splitter2->widget(0);
        QWidget* const right = Splitter2->widget(1);
        const int rightWanted =
            right->width() - page.width() + pageMargins.left() + pageMargins.right() + list;
        const int middleLeast = std::max(middle->minimumWidth(), middle->minimumSizeHint().width());
        Splitter2->SetFillerWanted(rightWanted);
        Splitter1->SetFillerWanted(middleLeast + Splitter2->handleWidth() + rightWanted);
    }
    // Before the first layout the splitter's height is not known yet.
    const int fileList = ScaledY(94);
    const int height =
        Splitter4->height() > 2 * fileList ? Splitter4->height() : ScaledY(300) + fileList;
    Splitter4->SetKeptSizes({height - fileList - 2, fileList});
}
