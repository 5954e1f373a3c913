// A table view drawn and driven as the window's report-style tree views are,
// for a list long enough that the tree view's laying out of every row shows:
// a table view of fixed row heights lays out none. The view owns nothing of
// its model's.
#pragma once

#include <QTableView>

class QAbstractItemView;
class QHeaderView;

// No vertical header, no grid, rows as high as a tree view's rows of one line
// in the same font and style, the focus drawn around the whole current row;
// keys move by rows: Home and End to the ends of the list, Left and Right
// scroll.
class TReportTableView final : public QTableView {
    Q_OBJECT

public:
    explicit TReportTableView(QWidget* parent);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void FitRowHeight();
};

// The column header of a report-style list, a tree view's or a table view's.
QHeaderView* ColumnHeader(const QAbstractItemView* view);
