#include "ui/FileListModel.h"

#include "platform/Paths.h"
#include "scan/ScanRecords.h"
#include "ui/ListModelTexts.h"
#include "util/usutl.h"

TFileListModel::TFileListModel(QObject* parent)
    : TRecordListModel({QStringLiteral("Size"), QStringLiteral("Name"), QStringLiteral("Path")},
                       parent) {}

void TFileListModel::SetFiles(const TFileBuffer* files, size_t rootLength) {
    Reset(files != nullptr ? files->Count() : 0, [&] {
        FFiles = files;
        FRootLength = rootLength;
    });
}

std::string_view TFileListModel::RecordPath(int row) const {
    return RecordPathText(FFiles->Items[row].Path);
}

std::string_view TFileListModel::PathAt(int row) const {
    if (FFiles == nullptr || row < 0 || row >= Rows()) return {};
    return RecordPath(row);
}

QVariant TFileListModel::CellText(int row, int column) const {
    // Without a buffer the row stays empty.
    if (FFiles == nullptr) return {};
    const TFileRec& rec = FFiles->Items[row];
    switch (column) {
    case colSize:
        return SizeText(rec.Size, SizeUnits());
    case colName:
        return DisplayText(FileNamePart(FFiles->Items[row].Path.Name()));
    case colPath:
        return DisplayText(FolderPart(RelativePath(RecordPath(row), FRootLength)));
    default:
        return {};
    }
}

QVariant TFileListModel::CellData(int row, int column, int role) const {
    if (FFiles == nullptr || role != Qt::ToolTipRole || column != colSize) return {};
    return SizeToolTip(FFiles->Items[row].Size, SizeUnits());
}
