#include "ui/TreemapView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QRgb Mix(QRgb a, QRgb b, int bPart /* of 256 */) {
    const int aPart = 256 - bPart;
    return qRgb((qRed(a) * aPart + qRed(b) * bPart) >> 8,
                (qGreen(a) * aPart + qGreen(b) * bPart) >> 8,
                (qBlue(a) * aPart + qBlue(b) * bPart) >> 8);
}

struct TStyle {
    std::vector<QRgb> Colors; // by Ext number
    int32_t Highlight = -1;
    QRgb Groups[2]; // group backgrounds, alternating by depth
    QRgb Frame;
};

// Writes pixels straight into the image: a large folder has hundreds of
// thousands of tiles, too many for a painter call each.
class TCanvas {
public:
    explicit TCanvas(QImage& image) : FImage(image), FW(image.width()), FH(image.height()) {}

    void Fill(int x0, int y0, int x1, int y1, QRgb c) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, FW);
        y1 = std::min(y1, FH);
        for (int y = y0; y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(FImage.scanLine(y));
            std::fill(line + x0, line + std::max(x0, x1), c);
        }
    }

private:
    QImage& FImage;
    int FW, FH;
};

void Render(QImage& image, const TTreemapTree& tree, const std::vector<TTreemapTile>& tiles,
            const TStyle& style, std::stop_token stop) {
    TCanvas canvas(image);
    canvas.Fill(0, 0, image.width(), image.height(), style.Groups[0]);
    uint32_t sinceCheck = 0;
    for (const TTreemapTile& t : tiles) {
        if (++sinceCheck == 4096) {
            sinceCheck = 0;
            if (stop.stop_requested()) return;
        }
        const int x0 = static_cast<int>(std::lround(t.X));
        const int y0 = static_cast<int>(std::lround(t.Y));
        const int x1 = std::max(x0 + 1, static_cast<int>(std::lround(t.X + t.W)));
        const int y1 = std::max(y0 + 1, static_cast<int>(std::lround(t.Y + t.H)));
        const TTreemapTree::Node& node = tree.Nodes[t.Node];
        if (node.IsFolder()) {
            canvas.Fill(x0, y0, x1, y1, style.Groups[t.Depth % 2]);
            if (t.Framed) {
                canvas.Fill(x0, y0, x1, y0 + 1, style.Frame);
                canvas.Fill(x0, y1 - 1, x1, y1, style.Frame);
                canvas.Fill(x0, y0, x0 + 1, y1, style.Frame);
                canvas.Fill(x1 - 1, y0, x1, y1, style.Frame);
            }
            continue;
        }
        QRgb c = node.Ext < static_cast<int32_t>(style.Colors.size()) ? style.Colors[node.Ext]
                                                                      : style.Frame;
        if (style.Highlight >= 0 && node.Ext != style.Highlight) c = Mix(c, style.Groups[0], 200);
        canvas.Fill(x0, y0, x1, y1, c);
        // A bevel lit from the top left shows where one file ends and the next
        // of the same colour begins.
        if (x1 - x0 >= 4 && y1 - y0 >= 4) {
            const QRgb light = Mix(c, qRgb(255, 255, 255), 70);
            const QRgb dark = Mix(c, qRgb(0, 0, 0), 90);
            canvas.Fill(x0, y0, x1, y0 + 1, light);
            canvas.Fill(x0, y0, x0 + 1, y1, light);
            canvas.Fill(x0, y1 - 1, x1, y1, dark);
            canvas.Fill(x1 - 1, y0, x1, y1, dark);
        }
    }
}

} // namespace

struct TTreemapView::TResult {
    uint64_t Generation;
    std::shared_ptr<const TTreemapTree> Tree;
    std::shared_ptr<const std::vector<TTreemapTile>> Tiles;
    QSize Size;
    QImage Image;
};

TTreemapView::TTreemapView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 90);
}

TTreemapView::~TTreemapView() = default;

void TTreemapView::SetFiles(std::string_view folder, std::vector<TTreemapFile> files,
                            std::shared_ptr<const void> texts, std::vector<QRgb> colors) {
    // The running job reads the texts that are about to be replaced.
    FWorker = std::jthread();
    FFolder = folder;
    FTexts = std::move(texts);
    FColors = std::move(colors);
    FTree.reset();
    FTiles.reset();
    FImage = QImage();
    FHint.clear();
    FHover = FSelected = -1;
    FFiles = std::make_shared<const std::vector<TTreemapFile>>(std::move(files));
    StartJob(true);
}

void TTreemapView::SetHighlight(int32_t ext) {
    if (ext == FHighlight) return;
    FHighlight = ext;
    if (FTree || FFiles) StartJob(false);
}

void TTreemapView::Clear(const QString& hint) {
    FWorker = std::jthread();
    ++FGeneration;
    FBusy = false;
    FFiles.reset();
    FTree.reset();
    FTiles.reset();
    FColors.clear();
    FFolder.clear();
    FTexts.reset();
    FImage = QImage();
    FHint = hint;
    FHighlight = FHover = FSelected = -1;
    update();
}

void TTreemapView::StartJob(bool relayout) {
    // Assigning a new thread stops the old one and waits for it: it looks at
    // its stop token often, so that takes a few microseconds.
    FWorker = std::jthread();
    const uint64_t generation = ++FGeneration;
    FBusy = true;

    const QPalette pal = palette();
    const QRgb window = pal.color(QPalette::Window).rgb();
    const QRgb text = pal.color(QPalette::WindowText).rgb();
    TStyle style;
    style.Colors = FColors;
    style.Highlight = FHighlight;
    style.Groups[0] = Mix(window, text, 24);
    style.Groups[1] = Mix(window, text, 44);
    style.Frame = Mix(window, text, 140);

    // In device pixels, so that a map on a high-density screen stays sharp.
    const QSize size = (QSizeF(this->size()) * devicePixelRatioF()).toSize();
    const std::string_view folder = FFolder;
    const TTreemapLayoutOptions options = FOptions;
    std::shared_ptr<const TTreemapTree> tree = FTree;
    std::shared_ptr<const std::vector<TTreemapFile>> files = tree ? nullptr : FFiles;
    std::shared_ptr<const std::vector<TTreemapTile>> tiles =
        relayout || FTilesSize != size ? nullptr : FTiles;
    FWorker = std::jthread([this, generation, files, folder, tree, tiles, size, options,
                            style](std::stop_token stop) mutable {
        auto result = std::make_shared<TResult>();
        result->Generation = generation;
        result->Size = size;
        if (!tree) {
            if (!files) return;
            tree = std::make_shared<TTreemapTree>(TTreemapTree::Build(folder, *files, stop));
            files.reset();
        }
        if (stop.stop_requested()) return;
        if (!tiles)
            tiles = std::make_shared<std::vector<TTreemapTile>>(
                LayoutTreemap(*tree, static_cast<float>(size.width()),
                              static_cast<float>(size.height()), options, stop));
        if (stop.stop_requested()) return;
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        Render(image, *tree, *tiles, style, stop);
        if (stop.stop_requested()) return;
        result->Tree = std::move(tree);
        result->Tiles = std::move(tiles);
        result->Image = std::move(image);
        QMetaObject::invokeMethod(
            this, [this, result] { Apply(result); }, Qt::QueuedConnection);
    });
}

void TTreemapView::Apply(const std::shared_ptr<TResult>& result) {
    // A result that a later job overtook, or one from before Clear().
    if (result->Generation != FGeneration) return;
    FBusy = false;
    FFiles.reset();
    FTree = result->Tree;
    if (FTiles != result->Tiles) {
        // Tile numbers are the old layout's: the selected file keeps its
        // outline in the new one, the hover waits for the pointer to move.
        const int32_t selected =
            FSelected >= 0 && FTiles ? (*FTiles)[static_cast<size_t>(FSelected)].Node : -1;
        FSelected = FHover = -1;
        for (size_t i = 0; selected >= 0 && i < result->Tiles->size(); ++i)
            if ((*result->Tiles)[i].Node == selected) FSelected = static_cast<int32_t>(i);
    }
    FTiles = result->Tiles;
    FTilesSize = result->Size;
    FImage = result->Image;
    if (FTree->Empty()) FHint = tr("Nothing to show: the files here take no space.");
    update();
    Q_EMIT LayoutDone();
}

void TTreemapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FImage.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                   FBusy ? tr("Laying out…") : FHint);
        return;
    }
    // Until the layout for a new size is done, the last one stands in, scaled.
    p.drawImage(rect(), FImage);
    if (!FHint.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, FHint);
    }
    // Dark outside, light inside: visible on a tile of any colour.
    auto outline = [&](int32_t tile, const QColor& outer, qreal width) {
        const QRectF r = TileRect(tile);
        if (r.width() < 3 || r.height() < 3) return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(outer, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(r.adjusted(width + 0.5, width + 0.5, -width - 0.5, -width - 0.5));
    };
    if (FSelected >= 0) outline(FSelected, palette().color(QPalette::Highlight), 2);
    if (FHover >= 0 && FHover != FSelected) outline(FHover, Qt::black, 1);
}

void TTreemapView::resizeEvent(QResizeEvent*) {
    if (FTree || FFiles) StartJob(true);
}

void TTreemapView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && FTree) StartJob(false);
    QWidget::changeEvent(event);
}

int32_t TTreemapView::TileAt(QPoint pos) const {
    if (!FTiles || FImage.isNull() || width() <= 0 || height() <= 0) return -1;
    // The tiles are in the image's pixels, which may be scaled to the widget.
    const float x = (static_cast<float>(pos.x()) + 0.5f) * static_cast<float>(FImage.width()) /
                    static_cast<float>(width());
    const float y = (static_cast<float>(pos.y()) + 0.5f) * static_cast<float>(FImage.height()) /
                    static_cast<float>(height());
    return HitTreemapTile(*FTiles, x, y);
}

QRectF TTreemapView::TileRect(int32_t tile) const {
    if (!FTiles || tile < 0 || tile >= static_cast<int32_t>(FTiles->size()) || FImage.isNull())
        return {};
    const TTreemapTile& t = (*FTiles)[static_cast<size_t>(tile)];
    const qreal sx = static_cast<qreal>(width()) / FImage.width();
    const qreal sy = static_cast<qreal>(height()) / FImage.height();
    return QRectF(std::round(t.X) * sx, std::round(t.Y) * sy,
                  std::max<qreal>(1, std::round(t.X + t.W) - std::round(t.X)) * sx,
                  std::max<qreal>(1, std::round(t.Y + t.H) - std::round(t.Y)) * sy);
}

int32_t TTreemapView::NodeAt(QPoint pos) const {
    const int32_t tile = TileAt(pos);
    return tile < 0 ? -1 : (*FTiles)[static_cast<size_t>(tile)].Node;
}

QRectF TTreemapView::NodeRect(int32_t node) const {
    if (!FTiles) return {};
    for (size_t i = 0; i < FTiles->size(); ++i)
        if ((*FTiles)[i].Node == node) return TileRect(static_cast<int32_t>(i));
    return {};
}

void TTreemapView::SetHover(int32_t tile) {
    if (tile == FHover) return;
    FHover = tile;
    update();
    Q_EMIT NodeHovered(tile < 0 ? -1 : (*FTiles)[static_cast<size_t>(tile)].Node);
}

void TTreemapView::mouseMoveEvent(QMouseEvent* event) {
    SetHover(TileAt(event->position().toPoint()));
}

void TTreemapView::leaveEvent(QEvent*) {
    SetHover(-1);
}

void TTreemapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int32_t tile = TileAt(event->position().toPoint());
    if (tile < 0) return;
    FSelected = tile;
    update();
    Q_EMIT NodeClicked((*FTiles)[static_cast<size_t>(tile)].Node);
}

void TTreemapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int32_t node = NodeAt(event->position().toPoint());
    if (node >= 0) Q_EMIT NodeDoubleClicked(node);
}

void TTreemapView::contextMenuEvent(QContextMenuEvent* event) {
    const int32_t node = NodeAt(event->pos());
    if (node >= 0) Q_EMIT NodeMenuRequested(node, event->globalPos());
}
