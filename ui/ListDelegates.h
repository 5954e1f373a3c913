// How the cells of the result lists are drawn beyond their texts: the whole
// text as a tooltip where a cell cuts it, and the folder list's share bars.
// A delegate belongs to the view it is made for and reads only the model.
#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

// Cells show their whole text as the tooltip when it does not fit, and add
// what the model's tooltip tells (a size cell: the size's other form).
class TCellToolTipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The lists show the focus on the whole current row, never on one cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Behind a size cell, a faint bar from the leading edge whose length is the
// row's share of Total(): the model's TRecordListModel::SizeRole over the
// total the scan gave. Texts are drawn as without it.
class TShareBarDelegate final : public TCellToolTipDelegate {
public:
    TShareBarDelegate(std::function<int64_t()> total, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The bar's length in a cell width wide: 0 without a share.
    static int BarWidth(int64_t size, int64_t total, int width);

private:
    std::function<int64_t()> FTotal;
};
