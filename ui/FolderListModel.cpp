#include "ui/FolderListModel.h"

#include "scan/ScanRecords.h"
#include "ui/ListModelTexts.h"
#include "util/usutl.h"

TFolderListModel::TFolderListModel(QObject* parent)
    : TRecordListModel({QStringLiteral("Size"), QStringLiteral("Path")}, parent) {}

void TFolderListModel::Fill(const TFolderBuffer& folders) {
    Reset(folders.Count(), [&] { FFolders = &folders; });
}

void TFolderListModel::Clear() {
    Reset(0, [&] { FFolders = nullptr; });
}

std::string_view TFolderListModel::PathAt(int row) const {
    if (FFolders == nullptr || row < 0 || row >= Rows()) return {};
    // Records keep a path as a chain of names; the text is built on demand
    // and lives until the next call.
    static thread_local std::string path;
    path.clear();
    FFolders->Items[row].Path.AppendTo(path);
    return path;
}

QVariant TFolderListModel::CellText(int row, int column) const {
    if (FFolders == nullptr) return {};
    const TFolderRec& rec = FFolders->Items[row];
    switch (column) {
    case colSize:
        return QString::fromStdString(IntToThousands(rec.Size));
    case colPath:
        return DisplayText(rec.Path.Str());
    default:
        return {};
    }
}
