#include "ui/TreemapForm.h"

#include "platform/TextCompare.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/ListModelTexts.h"
#include "ui/TreemapView.h"

#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

// How long one slice of reading the records may hold the event loop.
constexpr auto kSliceBudget = std::chrono::milliseconds(8);

// A one-line label that shortens its text in the middle rather than cut it;
// the part kept (a size) is never shortened, and the label never gets
// narrower than that part and an ellipsis.
class TElidedLabel final : public QLabel {
public:
    explicit TElidedLabel(QWidget* parent) : QLabel(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setTextFormat(Qt::PlainText);
    }
    void SetFullText(const QString& text, const QString& kept = QString()) {
        FFull = text;
        FKept = kept;
        updateGeometry();
        Elide();
    }
    QString FullText() const { return FFull + FKept; }

    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(FKept + QStringLiteral("…")) + m.left() +
                    m.right() + 2 * margin(),
                QLabel::minimumSizeHint().height()};
    }
    // The text is shortened to any width: only the kept part asks for room.
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        const int room =
            contentsRect().width() - 2 * margin() - fontMetrics().horizontalAdvance(FKept);
        setText(fontMetrics().elidedText(FFull, Qt::ElideMiddle, std::max(0, room)) + FKept);
    }
    QString FFull;
    QString FKept;
};

TElidedLabel* Elided(QLabel* label) {
    return static_cast<TElidedLabel*>(label);
}

const QString kPointHint = QStringLiteral("Point at a tile to see its path and size.");

} // namespace

TTreemapForm::TTreemapForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TreemapForm"));
    setWindowTitle(tr("Quorvix Treemap"));
    resize(800, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(4);
    Header = new TElidedLabel(this);
    Header->setObjectName(QStringLiteral("TreemapHeader"));
    QFont bold = Header->font();
    bold.setBold(true);
    Header->setFont(bold);
    View = new TTreemapView(this);
    View->setObjectName(QStringLiteral("TreemapView"));
    Status = new TElidedLabel(this);
    Status->setObjectName(QStringLiteral("TreemapStatus"));
    layout->addWidget(Header);
    layout->addWidget(View, 1);
    layout->addWidget(Status);

    FSliceTimer = new QTimer(this);
    FSliceTimer->setInterval(0);
    connect(FSliceTimer, &QTimer::timeout, this, &TTreemapForm::GatherSlice);
    connect(View, &TTreemapView::NodeHovered, this, &TTreemapForm::NodeHovered);
    connect(View, &TTreemapView::NodeClicked, this, &TTreemapForm::NodeClicked);
    connect(View, &TTreemapView::NodeDoubleClicked, this, &TTreemapForm::NodeDoubleClicked);
    connect(View, &TTreemapView::NodeMenuRequested, this, &TTreemapForm::NodeMenuRequested);
    Clear();
}

TTreemapForm::~TTreemapForm() = default;

QRect TreemapPlace(const QRect& area, const QRect& main, QSize size, int leastWidth) {
    // A sliver beside the window shows nothing: at least 40 % of the screen.
    const int least =
        std::min(area.width(), std::max(leastWidth, static_cast<int>(area.width() * 0.4)));
    const int right = area.right() - main.right();
    const int left = main.left() - area.left();
    const bool toRight = right >= left;
    const int room = std::max(left, right);
    size.setWidth(std::clamp(size.width(), least, area.width()));
    size.setHeight(std::min(size.height(), area.height()));
    int x;
    if (room >= least) {
        // Beside the window, as wide as the side allows.
        size.setWidth(std::min(size.width(), room));
        x = toRight ? main.right() + 1 : main.left() - size.width();
    } else {
        // Over the window, at the edge of the screen's roomier side.
        x = toRight ? area.right() + 1 - size.width() : area.left();
    }
    const int y =
        std::clamp(main.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

void TTreemapForm::closeEvent(QCloseEvent* event) {
    Q_EMIT Closing();
    QWidget::closeEvent(event);
}

void TTreemapForm::ScanFinished(const TFolderAndExtInfo& info) {
    FColors.Assign(info.Extensions);
}

void TTreemapForm::ShowFolder(const TFolderAndExtInfo& info, int folderIndex) {
    Clear();
    if (info.Busy() || info.RootPath().empty()) return;
    FSource.Begin(info, folderIndex);
    if (!FSource.Active()) return;
    FShown = folderIndex;
    FExtTexts = FSource.ExtensionTexts();
    ShowHeader();
    View->Clear(tr("Reading the scan's records…"));
    FSliceTimer->start();
}

void TTreemapForm::GatherSlice() {
    if (!FSource.Step(kSliceBudget)) return;
    FSliceTimer->stop();
    std::vector<QRgb> colors;
    colors.reserve(FExtTexts.size());
    for (const std::string_view ext : FExtTexts)
        colors.push_back(FColors.Color(ext).rgb());
    View->SetFiles(FSource.FolderPath(), std::move(FSource.Files()), FSource.Texts(),
                   std::move(colors));
    ApplyHighlight();
}

void TTreemapForm::HighlightExtension(const QByteArray& ext) {
    FHighlight = ext.toStdString();
    ApplyHighlight();
}

void TTreemapForm::ClearHighlight() {
    FHighlight.reset();
    ApplyHighlight();
}

void TTreemapForm::ApplyHighlight() {
    int32_t found = -1;
    if (FHighlight) {
        for (size_t i = 0; i < FExtTexts.size(); ++i) {
            if (CompareTextIgnoreCase(FExtTexts[i], *FHighlight) == 0) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
    }
    View->SetHighlight(found);
}

void TTreemapForm::SetSizeUnits(TSizeUnits units) {
    FSizeUnits = units;
    if (FShown) ShowHeader();
    if (FHovered >= 0) NodeHovered(FHovered);
}

void TTreemapForm::ShowHeader() {
    Elided(Header)->SetFullText(DisplayText(FSource.FolderPath()),
                                QStringLiteral("   ") +
                                    SizeWithUnitText(FSource.FolderSize(), FSizeUnits));
}

void TTreemapForm::Clear() {
    FHovered = -1;
    FSliceTimer->stop();
    View->Clear(tr("Nothing to show yet: scan a folder, then open its treemap."));
    FSource.Reset();
    FExtTexts.clear();
    FShown.reset();
    Elided(Header)->SetFullText(tr("No folder"));
    Elided(Status)->SetFullText(kPointHint);
    View->setToolTip(QString());
}

QByteArray TTreemapForm::NodePath(int32_t node) const {
    const TTreemapTree* tree = View->Tree();
    if (tree == nullptr || node < 0 || node >= static_cast<int32_t>(tree->Nodes.size())) return {};
    const std::string_view path = tree->Nodes[static_cast<size_t>(node)].Path;
    return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
}

void TTreemapForm::NodeHovered(int32_t node) {
    const TTreemapTree* tree = View->Tree();
    if (tree == nullptr || node < 0) {
        FHovered = -1;
        Elided(Status)->SetFullText(kPointHint);
        View->setToolTip(QString());
        QToolTip::hideText();
        return;
    }
    const TTreemapTree::Node& n = tree->Nodes[static_cast<size_t>(node)];
    const QString path = DisplayText(n.Path);
    FHovered = node;
    const QString size = SizeWithUnitText(n.Size, FSizeUnits);
    QString kind;
    if (n.IsFolder()) {
        kind = tr("folder");
    } else {
        const std::string_view ext = FExtTexts[static_cast<size_t>(n.Ext)];
        kind = ext.empty() ? tr("no extension") : DisplayText(ExtensionCaption(ext));
    }
    Elided(Status)->SetFullText(path, QStringLiteral("   ") + size + QStringLiteral("   ") + kind);
    View->setToolTip(path + QLatin1Char('\n') + size);
    // A tooltip already up would go on naming the tile it was opened on.
    if (QToolTip::isVisible()) QToolTip::showText(QCursor::pos(), View->toolTip(), View);
}

void TTreemapForm::NodeClicked(int32_t node) {
    const TTreemapTree* tree = View->Tree();
    if (tree == nullptr || node < 0) return;
    const TTreemapTree::Node& n = tree->Nodes[static_cast<size_t>(node)];
    if (n.IsFolder()) return;
    const std::string_view ext = FExtTexts[static_cast<size_t>(n.Ext)];
    Q_EMIT ExtensionClicked(QByteArray(ext.data(), static_cast<qsizetype>(ext.size())));
    Q_EMIT FileClicked(NodePath(node));
}

void TTreemapForm::NodeDoubleClicked(int32_t node) {
    const TTreemapTree* tree = View->Tree();
    if (tree == nullptr || node < 0) return;
    // A file stands for the group it lies in; the shown folder itself is
    // already the root of the map.
    if (!tree->Nodes[static_cast<size_t>(node)].IsFolder())
        node = tree->Nodes[static_cast<size_t>(node)].Parent;
    if (node <= 0) return;
    Q_EMIT FolderActivated(NodePath(node));
}

void TTreemapForm::NodeMenuRequested(int32_t node, QPoint globalPos) {
    const TTreemapTree* tree = View->Tree();
    if (tree == nullptr || node < 0) return;
    const QByteArray path = NodePath(node);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("TreemapMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (tree->Nodes[static_cast<size_t>(node)].IsFolder()) {
        connect(menu->addAction(tr("Show Folder")), &QAction::triggered, this,
                [this, path] { Q_EMIT ShowFolderRequested(path); });
    } else {
        connect(menu->addAction(tr("Show in Folder")), &QAction::triggered, this,
                [this, path] { Q_EMIT ShowInFolderRequested(path); });
    }
    menu->addSeparator();
    connect(menu->addAction(tr("Copy path")), &QAction::triggered, this,
            [this, path] { Q_EMIT CopyPathRequested(path); });
    menu->popup(globalPos);
}
