// The rows of the folder list: one per record of the engine's folder buffer,
// texts made only when the view draws a row. The engine owns the buffer; the
// model holds a pointer to it and a row count that is set after a scan and
// cleared before the next one, so it never reads the buffer during a scan.
// A folder the scan could not read shows a warning icon, a muted text and the
// reason as its tooltip.
#pragma once

#include "scan/FolderAndExtInfo.h"
#include "ui/RecordListModel.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class TFolderListModel final : public TRecordListModel {
    Q_OBJECT

public:
    enum TColumn { colSize, colPath };

    explicit TFolderListModel(QObject* parent = nullptr);

    // Shows every record of folders, in the buffer's order, marking the rows
    // of the folders in errors.
    void Fill(const TFolderBuffer& folders, const std::vector<TScanError>& errors = {});
    void Clear();

    // The bytes of the record behind the row: what every action on the row
    // takes, never the decoded text.
    std::string_view PathAt(int row) const;
    // The system's error number for a folder that could not be read, else 0.
    int ErrorAt(int row) const;

protected:
    QVariant CellText(int row, int column) const override;
    QVariant CellData(int row, int column, int role) const override;

private:
    // Where the window reads a record's path.
    std::string_view RecordPath(int row) const;

    const TFolderBuffer* FFolders = nullptr;
    std::unordered_map<int, int> FErrors; // row -> error number
};
