// The widget that draws a treemap: it builds the tree, lays it out and
// paints it into an image on a worker thread of its own, so the window never
// waits for a large folder, and shows the last image (scaled) until the next
// is ready. It owns the tree, the tiles and the worker; the tree views the
// engine's texts, so Clear() must come before the engine's records go, and
// joins the worker first. It reports nodes of its tree; the form names them.
#pragma once

#include "ui/TreemapLayout.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

class TTreemapView final : public QWidget {
    Q_OBJECT

public:
    explicit TTreemapView(QWidget* parent = nullptr);
    ~TTreemapView() override;

    // Takes the files of folder, texts (which owns their paths' characters)
    // and the colour of each of their Ext numbers; lays them out off this thread.
    void SetFiles(std::string_view folder, std::vector<TTreemapFile> files,
                  std::shared_ptr<const void> texts, std::vector<QRgb> colors);
    // Files of type ext stand out, the others fade; -1 for none.
    void SetHighlight(int32_t ext);
    // Drops the tree and shows hint; no engine text is read after it returns.
    void Clear(const QString& hint);

    // What a test or the form asks: the shown tree (null while none), whether
    // a job is running, the node under a point of the widget (-1 for none).
    const TTreemapTree* Tree() const { return FTree.get(); }
    bool Busy() const { return FBusy; }
    int32_t NodeAt(QPoint pos) const;
    // The rectangle of a node's tile in the widget, empty when not drawn.
    QRectF NodeRect(int32_t node) const;
    QString Hint() const { return FHint; }
    void SetLayoutOptions(const TTreemapLayoutOptions& options) { FOptions = options; }

Q_SIGNALS:
    void NodeHovered(int32_t node);
    void NodeClicked(int32_t node);
    void NodeDoubleClicked(int32_t node);
    void NodeMenuRequested(int32_t node, QPoint globalPos);
    // A new image is shown: the layout for the current size is done.
    void LayoutDone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct TResult;
    void StartJob(bool relayout);
    void Apply(const std::shared_ptr<TResult>& result);
    int32_t TileAt(QPoint pos) const;
    QRectF TileRect(int32_t tile) const;
    void SetHover(int32_t tile);

    // The files until their tree is built: a new size may restart the build.
    std::shared_ptr<const std::vector<TTreemapFile>> FFiles;
    std::shared_ptr<const TTreemapTree> FTree;
    std::shared_ptr<const std::vector<TTreemapTile>> FTiles;
    QSize FTilesSize; // the size FTiles were laid out for
    std::vector<QRgb> FColors;
    std::string FFolder;
    // Owns the characters that the files' and the tree's paths point to.
    std::shared_ptr<const void> FTexts;
    QImage FImage;
    QString FHint;
    TTreemapLayoutOptions FOptions;
    int32_t FHighlight = -1;
    int32_t FHover = -1;
    int32_t FSelected = -1;
    uint64_t FGeneration = 0;
    bool FBusy = false;
    // Last, so that it stops and joins before anything it reads goes.
    std::jthread FWorker;
};
