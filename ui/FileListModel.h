// The file list: virtual, it holds no rows of its own. It refers to one file
// buffer of the engine (its Tag) and shows record i as row i, texts made when
// the row is drawn. The engine frees the buffer at the next scan, so the
// window detaches the model (Clear) before every scan and when it goes.
#pragma once

#include "ui/RecordListModel.h"

#include <cstddef>
#include <string_view>

class TFileBuffer;

class TFileListModel final : public TRecordListModel {
    Q_OBJECT

public:
    enum TColumn { colSize, colName, colPath };

    explicit TFileListModel(QObject* parent = nullptr);

    // rootLength: the length of the scanned root with its trailing separator,
    // which the "Path" column leaves out.
    void SetFiles(const TFileBuffer* files, size_t rootLength);
    void Clear() { SetFiles(nullptr, 0); }
    const TFileBuffer* Tag() const { return FFiles; }

    // The bytes of the file behind the row.
    std::string_view PathAt(int row) const;

protected:
    QVariant CellText(int row, int column) const override;
    QVariant CellData(int row, int column, int role) const override;

private:
    // Where the window reads a record's path.
    std::string_view RecordPath(int row) const;

    const TFileBuffer* FFiles = nullptr;
    size_t FRootLength = 0;
};
