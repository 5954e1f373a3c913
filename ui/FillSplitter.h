// A splitter whose one filling pane takes every change of the splitter's
// size, while the others keep the sizes last set or dragged. Where the
// filling pane would get less than its least size, or than the size it
// wants, the others give, the nearest first, down to their own least sizes.
// Panes are the splitter's.
#pragma once

#include <QList>
#include <QSplitter>

class TFillSplitter final : public QSplitter {
    Q_OBJECT

public:
    TFillSplitter(Qt::Orientation orientation, int filler, QWidget* parent);

    // Sets the panes' sizes; those of the panes but the filler are kept.
    void SetKeptSizes(const QList<int>& sizes);
    // The filling pane's size below which the others give for it (0: its
    // least size); dropped once the user drags a handle, whose sizes hold.
    void SetFillerWanted(int extent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int LeastExtent(int pane) const;
    void Fit();

    int FFiller;
    QList<int> FKept;
    int FWanted = 0;
};
