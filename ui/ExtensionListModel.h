// The rows of an extension list ("Selected" or "Root"): one per record of an
// extension buffer that the engine owns, in the buffer's order, texts made
// when a row is drawn. The rates are shares of the total given with the
// buffer; each type's swatch is its colour in the treemap.
#pragma once

#include "ui/RecordListModel.h"

#include <cstdint>

class TExtensionBuffer;
class TTreemapColors;

class TExtensionListModel final : public TRecordListModel {
    Q_OBJECT

public:
    enum TColumn { colExt, colSize, colRate, colFiles };

    explicit TExtensionListModel(QObject* parent = nullptr);

    void Fill(const TExtensionBuffer& extensions, int64_t total);
    void Clear();
    // The swatch of each row's type in the "Ext." column: the treemap's
    // colours, which outlive the model; none when null.
    void SetColors(const TTreemapColors* colors) { FColors = colors; }

protected:
    QVariant CellText(int row, int column) const override;
    QVariant CellData(int row, int column, int role) const override;

private:
    const TExtensionBuffer* FExtensions = nullptr;
    int64_t FTotal = 0;
    const TTreemapColors* FColors = nullptr;
};
