#include "ui/ReportTableView.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QTreeView>

TReportTableView::TReportTableView(QWidget* parent) : QTableView(parent) {
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves the tree views.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* columns = horizontalHeader();
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    FitRowHeight();
}

void TReportTableView::FitRowHeight() {
    // What a tree view of uniform rows asks its delegate for: a cell of one
    // line of text in the view's font, measured by the style.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    const int height =
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void TReportTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitRowHeight();
}

void TReportTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // As a tree view that shows the focus on all columns draws it.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !hasFocus()) return;
    const int y = rowViewportPosition(current.row());
    const QHeaderView* columns = horizontalHeader();
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.state |= QStyle::State_KeyboardFocusChange;
    const bool selected = selectionModel()->isRowSelected(current.row(), current.parent());
    focus.backgroundColor = palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                            selected ? QPalette::Highlight : QPalette::Window);
    const QRect row(-columns->offset(), y, columns->length(), rowHeight(current.row()));
    focus.rect = QStyle::visualRect(layoutDirection(), viewport()->rect(), row);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void TReportTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // A table scrolled to its end puts the last row on the bottom edge, a
    // tree view the row at the bar's value on the top edge: kept as the tree.
    const QScrollBar* bar = verticalScrollBar();
    if (dy != 0 && verticalScrollMode() == ScrollPerItem && bar->value() == bar->maximum() &&
        bar->maximum() > 0) {
        verticalHeader()->setOffsetToSectionPosition(bar->value());
        viewport()->update();
    }
}

QModelIndex TReportTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    switch (action) {
    case MoveLeft:
    case MoveRight: {
        QScrollBar* bar = horizontalScrollBar();
        const bool back = (action == MoveLeft) != isRightToLeft();
        bar->setValue(bar->value() + (back ? -bar->singleStep() : bar->singleStep()));
        return currentIndex();
    }
    case MoveHome:
    case MoveEnd:
        modifiers |= Qt::ControlModifier;
        break;
    default:
        break;
    }
    const QModelIndex to = QTableView::moveCursor(action, modifiers);
    return to.isValid() ? to.siblingAtColumn(0) : to;
}

QHeaderView* ColumnHeader(const QAbstractItemView* view) {
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) return tree->header();
    if (const auto* table = qobject_cast<const QTableView*>(view)) return table->horizontalHeader();
    return nullptr;
}
