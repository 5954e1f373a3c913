#include "ui/ListDelegates.h"

#include "ui/RecordListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

bool TCellToolTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = item.widget != nullptr ? item.widget : view;
    const QStyle* style = widget->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QStringList lines;
    if (item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin)
        lines << item.text;
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (!tip.isEmpty()) lines << tip;
    if (lines.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), lines.join(QLatin1Char('\n')), view, option.rect);
    return true;
}

TShareBarDelegate::TShareBarDelegate(std::function<int64_t()> total, QObject* parent)
    : TCellToolTipDelegate(parent), FTotal(std::move(total)) {}

void TCellToolTipDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
}

int TShareBarDelegate::BarWidth(int64_t size, int64_t total, int width) {
    if (total <= 0 || size <= 0 || width <= 0) return 0;
    const double share = std::min(1.0, static_cast<double>(size) / static_cast<double>(total));
    return static_cast<int>(std::lround(share * width));
}

void TShareBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    TCellToolTipDelegate::paint(painter, option, index);
    const QVariant size = index.data(TRecordListModel::SizeRole);
    if (!size.isValid()) return;
    const QRect cell = option.rect.adjusted(1, 2, -1, -2);
    const int width = BarWidth(size.toLongLong(), FTotal(), cell.width());
    if (width <= 0) return;
    // Over the row, faint enough that the text stays plain; in a selected
    // row the selection's own colour would hide a bar of that colour.
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    QColor colour =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight);
    colour.setAlpha(selected ? 70 : 60);
    const QRect bar(cell.topLeft(), QSize(width, cell.height()));
    painter->fillRect(QStyle::visualRect(option.direction, cell, bar), colour);
}
