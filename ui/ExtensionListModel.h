// The rows of an extension list ("Selected" or "Root"): one per record of an
// extension buffer that the engine owns, in the buffer's order, texts made
// when a row is drawn. The rates are shares of the total given with the
// buffer.
#pragma once

#include "ui/RecordListModel.h"

#include <cstdint>

class TExtensionBuffer;

class TExtensionListModel final : public TRecordListModel {
    Q_OBJECT

public:
    enum TColumn { colExt, colSize, colRate, colFiles };

    explicit TExtensionListModel(QObject* parent = nullptr);

    void Fill(const TExtensionBuffer& extensions, int64_t total);
    void Clear();

protected:
    QVariant CellText(int row, int column) const override;
    QVariant CellData(int row, int column, int role) const override;

private:
    const TExtensionBuffer* FExtensions = nullptr;
    int64_t FTotal = 0;
};
