// The common frame of the result lists' models: a flat table whose column
// titles are fixed and whose row count is set by the owner in one step, so
// that a list of any length is shown without making one item per row.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

enum class TSizeUnits;

class TRecordListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A tree view asks every row's index and flags when its list is reset:
    // answered here without the base's calls back into the model, which a
    // list of a million rows feels.
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The form of the size cells and their tooltips; every row is told.
    void SetSizeUnits(TSizeUnits units);
    // The record's size behind a size cell, as a qint64, for the delegates.
    static constexpr int SizeRole = Qt::UserRole + 1;

protected:
    TRecordListModel(QStringList titles, QObject* parent);
    // The display text of one cell of a row below Rows().
    virtual QVariant CellText(int row, int column) const = 0;
    // Any other role of one cell (tooltip, icon, colour); none by default.
    virtual QVariant CellData(int row, int column, int role) const;

    int Rows() const { return FRows; }
    TSizeUnits SizeUnits() const { return FSizeUnits; }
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
    TSizeUnits FSizeUnits;
};
