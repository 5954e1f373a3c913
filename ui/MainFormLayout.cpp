#include "ui/MainFormLayout.h"

#include "ui/ExtensionListModel.h"
#include "ui/FileListModel.h"
#include "ui/FolderListModel.h"
#include "ui/MainForm.h"
#include "ui/uctrlaln.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

QFont LayoutFont(const QString& family, int pixelHeight) {
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QApplication::font();
    font.setPixelSize(pixelHeight);
    return font;
}

QWidget* MakeHeaderRow(const QString& caption, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(caption, row);
    QFont bold = LayoutFont(QStringLiteral("MS Sans Serif"), 11);
    bold.setBold(true);
    label->setFont(bold);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* rule = new QFrame(row);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(rule, 1, Qt::AlignBottom);
    row->setFixedHeight(20);
    return row;
}

namespace {

QVBoxLayout* Column(QWidget* w, int left, int top, int right, int bottom) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

// A report-style list: header row, whole rows, one selected row at most that
// stays visible without the focus, no sorting, fixed column widths.
QTreeView* MakeListView(QAbstractItemModel* model, std::initializer_list<int> widths,
                        QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->header()->setSectionsClickable(false);
    view->header()->setSectionsMovable(false);
    view->header()->setStretchLastSection(false);
    int column = 0;
    for (int w : widths)
        view->setColumnWidth(column++, w);
    QPalette pal = view->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    view->setPalette(pal);
    return view;
}

QPushButton* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setFont(LayoutFont(QStringLiteral("Verdana"), 15));
    button->resize(130, 25);
    return button;
}

// A band 43 high whose aligner places the given buttons, made as its children.
QWidget* MakeButtonBand(TControlAligner*& aligner, QWidget* parent) {
    auto* band = new QWidget(parent);
    band->setFixedHeight(43);
    aligner = new TControlAligner(band);
    Column(band, 0, 0, 0, 0)->addWidget(aligner);
    return band;
}

// The window's splitters: a thin bar, and no pane can be dragged shut.
QSplitter* MakeSplitter(Qt::Orientation orientation, QWidget* parent, const QString& name) {
    auto* splitter = new QSplitter(orientation, parent);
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
    auto* frame = Column(central, 8, 2, 8, 0);

    Splitter1 = MakeSplitter(Qt::Horizontal, central, QStringLiteral("Splitter1"));
    frame->addWidget(Splitter1);

    // Left column: the tree under its header, the Scan button below, outside
    // Panel3, so that disabling the tree leaves "Stop" usable.
    auto* left = new QWidget(Splitter1);
    auto* leftLayout = Column(left, 0, 0, 4, 0);
    Panel3 = new QWidget(left);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* panel3Layout = Column(Panel3, 0, 0, 0, 0);
    panel3Layout->addWidget(MakeHeaderRow(QStringLiteral("Choose folder"), Panel3));
    DiskTreeView = new TDiskTreeView(Panel3);
    DiskTreeView->setObjectName(QStringLiteral("DiskTreeView"));
    DiskTreeView->setIndentation(19);
    panel3Layout->addWidget(DiskTreeView, 1);
    leftLayout->addWidget(Panel3, 1);
    QWidget* scanBand = MakeButtonBand(ControlAligner1, left);
    ScanBtn = MakeButton(QStringLiteral("Scan Folder"), scanBand);
    ScanBtn->setObjectName(QStringLiteral("ScanBtn"));
    ControlAligner1->Controls()->Add(ScanBtn);
    leftLayout->addWidget(scanBand);

    Splitter2 = MakeSplitter(Qt::Horizontal, Splitter1, QStringLiteral("Splitter2"));

    // Middle column: the folder list and its two buttons.
    auto* middle = new QWidget(Splitter2);
    auto* middleLayout = Column(middle, 0, 0, 0, 0);
    middleLayout->addWidget(
        MakeHeaderRow(QStringLiteral("Compare sub-folders sorted by size"), middle));
    auto* folderBox = new QWidget(middle);
    FolderList = new TFolderListModel(this);
    FoldersListView = MakeListView(FolderList, {90, 230}, folderBox);
    FoldersListView->setObjectName(QStringLiteral("FoldersListView"));
    FoldersListView->setContextMenuPolicy(Qt::CustomContextMenu);
    Column(folderBox, 6, 0, 4, 0)->addWidget(FoldersListView);
    middleLayout->addWidget(folderBox, 1);
    QWidget* folderBand = MakeButtonBand(ControlAligner2, middle);
    RescanBtn = MakeButton(QStringLiteral("Scan Selected"), folderBand);
    RescanBtn->setObjectName(QStringLiteral("RescanBtn"));
    ShowInExpBtn = MakeButton(QStringLiteral("Show Folder"), folderBand);
    ShowInExpBtn->setObjectName(QStringLiteral("ShowInExpBtn"));
    ControlAligner2->Controls()->Add(RescanBtn);
    ControlAligner2->Controls()->Add(ShowInExpBtn);
    middleLayout->addWidget(folderBand);

    // Right column: the extension tabs, the file list under a splitter, and
    // the About link over the tabs' row.
    auto* right = new QWidget(Splitter2);
    auto* rightLayout = Column(right, 0, 0, 0, 0);
    rightLayout->addWidget(MakeHeaderRow(QStringLiteral("Compare types of files"), right));
    auto* panel20Box = new QWidget(right);
    Panel20 = new QWidget(panel20Box);
    Panel20->setObjectName(QStringLiteral("Panel20"));
    Column(panel20Box, 5, 0, 0, 0)->addWidget(Panel20);
    rightLayout->addWidget(panel20Box, 1);
    auto* panel20Layout = Column(Panel20, 0, 0, 0, 0);
    Splitter4 = MakeSplitter(Qt::Vertical, Panel20, QStringLiteral("Splitter4"));
    panel20Layout->addWidget(Splitter4);

    auto* pageBox = new QWidget(Splitter4);
    ExtPageControl = new QTabWidget(pageBox);
    ExtPageControl->setObjectName(QStringLiteral("ExtPageControl"));
    Column(pageBox, 0, 0, 0, 4)->addWidget(ExtPageControl);
    ExtList = new TExtensionListModel(this);
    ExtRootList = new TExtensionListModel(this);
    SelExtTab = new QWidget;
    ExtView = MakeListView(ExtList, {35, 80, 35, 40}, SelExtTab);
    ExtView->setObjectName(QStringLiteral("ExtView"));
    Column(SelExtTab, 2, 2, 2, 2)->addWidget(ExtView);
    RootExtTab = new QWidget;
    ExtRootView = MakeListView(ExtRootList, {35, 80, 35, 40}, RootExtTab);
    ExtRootView->setObjectName(QStringLiteral("ExtRootView"));
    Column(RootExtTab, 2, 2, 2, 2)->addWidget(ExtRootView);
    ExtPageControl->addTab(SelExtTab, QStringLiteral("Selected"));
    ExtPageControl->addTab(RootExtTab, QStringLiteral("Root"));

    ExtFileListPanel = new QWidget(Splitter4);
    ExtFileListPanel->setObjectName(QStringLiteral("ExtFileListPanel"));
    FileList = new TFileListModel(this);
    ExtInstancesList = MakeListView(FileList, {80, 80, 40}, ExtFileListPanel);
    ExtInstancesList->setObjectName(QStringLiteral("ExtInstancesList"));
    ExtInstancesList->setContextMenuPolicy(Qt::CustomContextMenu);
    Column(ExtFileListPanel, 2, 2 + 4, 2, 2)->addWidget(ExtInstancesList);
    Splitter4->setStretchFactor(0, 1);
    Splitter4->setStretchFactor(1, 0);

    AboutText = new QLabel(QStringLiteral("About"), Panel20);
    AboutText->setObjectName(QStringLiteral("AboutText"));
    QFont link = LayoutFont(QStringLiteral("MS Sans Serif"), 11);
    link.setUnderline(true);
    AboutText->setFont(link);
    QPalette linkPalette = AboutText->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    AboutText->setPalette(linkPalette);
    AboutText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AboutText->setCursor(Qt::PointingHandCursor);
    AboutText->setGeometry(0, 2, 47, 17);
    AboutText->raise();

    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    for (QLabel*& panel : StatusPanels) {
        panel = new QLabel(StatusBar);
        panel->setTextFormat(Qt::PlainText);
        panel->setMinimumWidth(1);
    }
    StatusPanels[0]->setFixedWidth(400);
    StatusBar->addWidget(StatusPanels[0]);
    StatusBar->addWidget(StatusPanels[1], 1);

    PopupMenu1 = new QMenu(this);
    Collect1 = PopupMenu1->addAction(QStringLiteral("Scan Selected"));
    PopupMenu1->addSeparator();
    OpeninExplorer1 = PopupMenu1->addAction(QStringLiteral("Show Folder"));
    PopupMenu1->addSeparator();
    Copypath1 = PopupMenu1->addAction(QStringLiteral("Copy path"));
    PopupMenu2 = new QMenu(this);
    ShowInFolder2 = PopupMenu2->addAction(QStringLiteral("Show in Folder"));
    PopupMenu2->addSeparator();
    CopyPath2 = PopupMenu2->addAction(QStringLiteral("Copy path"));

    // Outer size 809 by 434 (the frame is taken off once it is known, see
    // showEvent); the columns 190 + 4 and 353 wide, the file list 94 high.
    resize(809, 434);
    Splitter1->setSizes({194, 809 - 16 - 194 - 2});
    Splitter2->setSizes({353, 809 - 16 - 194 - 2 - 353 - 2});
    Splitter4->setSizes({300, 94});
}
