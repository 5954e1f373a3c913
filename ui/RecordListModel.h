// The common frame of the result lists' models: a flat table whose column
// titles are fixed and whose row count is set by the owner in one step, so
// that a list of any length is shown without making one item per row.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class TRecordListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    TRecordListModel(QStringList titles, QObject* parent);
    // The display text of one cell of a row below Rows().
    virtual QVariant CellText(int row, int column) const = 0;
    // Any other role of one cell (tooltip, icon, colour); none by default.
    virtual QVariant CellData(int row, int column, int role) const;

    int Rows() const { return FRows; }
    // Runs change with the views told that every row is replaced.
    template <class F> void Reset(int rows, F change) {
        beginResetModel();
        change();
        FRows = rows;
        endResetModel();
    }

private:
    QStringList FTitles;
    int FRows = 0;
};
