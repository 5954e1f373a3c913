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

std::string_view TFileListModel::PathAt(int row) const {
    if (FFiles == nullptr || row < 0 || row >= Rows()) return {};
    return FFiles->Items[row].Path.View();
}

QVariant TFileListModel::CellText(int row, int column) const {
    // Without a buffer the row stays empty.
    if (FFiles == nullptr) return {};
    const TFileRec& rec = FFiles->Items[row];
    switch (column) {
    case colSize:
        return QString::fromStdString(IntToThousands(rec.Size));
    case colName:
        return DisplayText(FileNamePart(rec.Path.View()));
    case colPath:
        return DisplayText(FolderPart(RelativePath(rec.Path.View(), FRootLength)));
    default:
        return {};
    }
}
