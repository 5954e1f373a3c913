#include "ui/FolderListModel.h"

#include "scan/FolderAndExtInfo.h"
#include "scan/ScanRecords.h"
#include "ui/ListModelTexts.h"
#include "util/usutl.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include <cstring>
#include <string>
#include <unordered_set>

TFolderListModel::TFolderListModel(QObject* parent)
    : TRecordListModel({QStringLiteral("Size"), QStringLiteral("Path")}, parent) {}

void TFolderListModel::Fill(const TFolderBuffer& folders, const std::vector<TScanError>& errors) {
    Reset(folders.Count(), [&] {
        FFolders = &folders;
        FErrors.clear();
        if (errors.empty()) return;
        std::unordered_map<std::string_view, int> byPath;
        for (const TScanError& e : errors)
            byPath.emplace(e.Path, e.Error);
        for (int32_t row = 0; row < folders.Count() && FErrors.size() < byPath.size(); ++row) {
            const auto found = byPath.find(folders.Items[row].Path.Str());
            if (found != byPath.end()) FErrors.emplace(row, found->second);
        }
    });
}

void TFolderListModel::Clear() {
    Reset(0, [&] {
        FFolders = nullptr;
        FErrors.clear();
    });
}

std::string_view TFolderListModel::RecordPath(int row) const {
    return RecordPathText(FFolders->Items[row].Path);
}

std::string_view TFolderListModel::PathAt(int row) const {
    if (FFolders == nullptr || row < 0 || row >= Rows()) return {};
    return RecordPath(row);
}

int TFolderListModel::ErrorAt(int row) const {
    const auto found = FErrors.find(row);
    return found == FErrors.end() ? 0 : found->second;
}

QVariant TFolderListModel::CellText(int row, int column) const {
    if (FFolders == nullptr) return {};
    const TFolderRec& rec = FFolders->Items[row];
    switch (column) {
    case colSize:
        return SizeText(rec.Size, SizeUnits());
    case colPath:
        return DisplayText(RecordPath(row));
    default:
        return {};
    }
}

QVariant TFolderListModel::CellData(int row, int column, int role) const {
    if (FFolders == nullptr) return {};
    const int error = ErrorAt(row);
    switch (role) {
    case SizeRole:
        if (column == colSize) return QVariant::fromValue<qint64>(FFolders->Items[row].Size);
        return {};
    case Qt::ToolTipRole:
        if (error != 0)
            return QStringLiteral("Cannot read this folder: %1")
                .arg(QString::fromLocal8Bit(std::strerror(error)));
        if (column == colSize) return SizeToolTip(FFolders->Items[row].Size, SizeUnits());
        return {};
    case Qt::DecorationRole:
        if (error != 0 && column == colPath)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
    case Qt::ForegroundRole:
        if (error != 0) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    default:
        return {};
    }
}
