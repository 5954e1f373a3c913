#include "ui/FileListModel.h"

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
    // Records keep a path as a chain of names; the text is built on demand
    // and lives until the next call.
    static thread_local std::string path;
    path.clear();
    FFiles->Items[row].Path.AppendTo(path);
    return path;
}

QVariant TFileListModel::CellText(int row, int column) const {
    // Without a buffer the row stays empty.
    if (FFiles == nullptr) return {};
    const TFileRec& rec = FFiles->Items[row];
    switch (column) {
    case colSize:
        return QString::fromStdString(IntToThousands(rec.Size));
    case colName:
        return DisplayText(FileNamePart(rec.Path.Name()));
    case colPath:
        return DisplayText(FolderPart(RelativePath(rec.Path.Str(), FRootLength)));
    default:
        return {};
    }
}
