// Reading a shown treemap as a user sees it: where a path's tile lies in the
// view, once its layout is done, and the colour painted at a point.
#pragma once

#include "ui/TreemapView.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <string>

// The centre of the tile of path, or just inside the frame of a folder's
// group (edge), where no file lies; (-1, -1) when the map has no such tile.
inline QPoint TileOf(const TTreemapView* view, const std::string& path, bool edge = false) {
    const TTreemapTree* tree = view->Tree();
    if (tree == nullptr) return {-1, -1};
    for (size_t i = 0; i < tree->Nodes.size(); ++i) {
        if (tree->Nodes[i].Path != path) continue;
        const QRectF r = view->NodeRect(int32_t(i));
        return edge ? QPoint(int(r.left()) + 1, int(r.center().y())) : r.center().toPoint();
    }
    return {-1, -1};
}

inline QRgb PixelOf(TTreemapView* view, QPoint p) {
    const QImage image = view->grab().toImage();
    return image.pixel((QPointF(p) * image.devicePixelRatio()).toPoint());
}
