#include "ui/FillSplitter.h"

#include <QResizeEvent>

#include <algorithm>

TFillSplitter::TFillSplitter(Qt::Orientation orientation, int filler, QWidget* parent)
    : QSplitter(orientation, parent), FFiller(filler) {
    connect(this, &QSplitter::splitterMoved, this, [this] {
        FKept = sizes();
        FWanted = 0;
    });
}

void TFillSplitter::SetKeptSizes(const QList<int>& sizes) {
    FKept = sizes;
    Fit();
}

void TFillSplitter::SetFillerWanted(int extent) {
    FWanted = extent;
    Fit();
}

void TFillSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    Fit();
}

int TFillSplitter::LeastExtent(int pane) const {
    const QWidget* w = widget(pane);
    const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
    return orientation() == Qt::Horizontal ? least.width() : least.height();
}

void TFillSplitter::Fit() {
    const int n = count();
    if (FKept.size() != n || FFiller < 0 || FFiller >= n) return;
    const int extent = orientation() == Qt::Horizontal ? width() : height();
    int room = extent - handleWidth() * (n - 1);
    QList<int> s = FKept;
    for (int i = 0; i < n; ++i)
        if (i != FFiller) room -= s[i];
    // The nearest panes give first.
    int lack = std::max(LeastExtent(FFiller), FWanted) - room;
    for (int d = 1; lack > 0 && d < n; ++d) {
        for (const int i : {FFiller - d, FFiller + d}) {
            if (i < 0 || i >= n || lack <= 0) continue;
            const int give = std::min(lack, std::max(0, s[i] - LeastExtent(i)));
            s[i] -= give;
            room += give;
            lack -= give;
        }
    }
    s[FFiller] = std::max(room, 0);
    setSizes(s);
}
