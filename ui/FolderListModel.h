// The rows of the folder list: one per record of the engine's folder buffer,
// texts made only when the view draws a row. The engine owns the buffer; the
// model holds a pointer to it and a row count that is set after a scan and
// cleared before the next one, so it never reads the buffer during a scan.
#pragma once

#include "ui/RecordListModel.h"

#include <cstdint>
#include <string_view>

class TFolderBuffer;

class TFolderListModel final : public TRecordListModel {
    Q_OBJECT

public:
    enum TColumn { colSize, colPath };

    explicit TFolderListModel(QObject* parent = nullptr);

    // Shows every record of folders, in the buffer's order.
    void Fill(const TFolderBuffer& folders);
    void Clear();

    // The bytes of the record behind the row: what every action on the row
    // takes, never the decoded text.
    std::string_view PathAt(int row) const;

protected:
    QVariant CellText(int row, int column) const override;

private:
    const TFolderBuffer* FFolders = nullptr;
};
