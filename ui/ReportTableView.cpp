#include "ui/ReportTableView.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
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
