#include "ui/RecordListModel.h"

#include "ui/ListModelTexts.h"

TRecordListModel::TRecordListModel(QStringList titles, QObject* parent)
    : QAbstractTableModel(parent), FTitles(std::move(titles)), FSizeUnits(TSizeUnits::Exact) {}

void TRecordListModel::SetSizeUnits(TSizeUnits units) {
    if (units == FSizeUnits) return;
    FSizeUnits = units;
    if (FRows > 0) Q_EMIT dataChanged(index(0, 0), index(FRows - 1, columnCount() - 1));
}

int TRecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TRecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FTitles.size());
}

QVariant TRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= FTitles.size())
        return {};
    return FTitles[section];
}

QModelIndex TRecordListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= FRows || column < 0 || column >= FTitles.size())
        return {};
    return createIndex(row, column);
}

Qt::ItemFlags TRecordListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= FRows ||
        index.column() >= FTitles.size())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant TRecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRows) return {};
    if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
    return CellData(index.row(), index.column(), role);
}

QVariant TRecordListModel::CellData(int, int, int) const {
    return {};
}
