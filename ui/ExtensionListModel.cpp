#include "ui/ExtensionListModel.h"

#include "scan/ScanRecords.h"
#include "ui/ListModelTexts.h"
#include "ui/TreemapColors.h"
#include "util/usutl.h"

TExtensionListModel::TExtensionListModel(QObject* parent)
    : TRecordListModel({QStringLiteral("Ext."), QStringLiteral("Size"), QStringLiteral("Rate"),
                        QStringLiteral("Files")},
                       parent) {}

void TExtensionListModel::Fill(const TExtensionBuffer& extensions, int64_t total) {
    Reset(extensions.Count(), [&] {
        FExtensions = &extensions;
        FTotal = total;
    });
}

void TExtensionListModel::Clear() {
    Reset(0, [&] {
        FExtensions = nullptr;
        FTotal = 0;
    });
}

QVariant TExtensionListModel::CellText(int row, int column) const {
    if (FExtensions == nullptr) return {};
    const TExtensionRec& rec = FExtensions->Items[row];
    switch (column) {
    case colExt:
        return DisplayText(ExtensionCaption(rec.Ext.View()));
    case colSize:
        return SizeText(rec.Size, SizeUnits());
    case colRate:
        return QString::fromStdString(RateText(rec.Size, FTotal));
    case colFiles:
        return QString::number(rec.FileCount);
    default:
        return {};
    }
}

QVariant TExtensionListModel::CellData(int row, int column, int role) const {
    if (FExtensions == nullptr) return {};
    if (role == Qt::ToolTipRole && column == colSize)
        return SizeToolTip(FExtensions->Items[row].Size, SizeUnits());
    if (role == Qt::DecorationRole && column == colExt && FColors != nullptr)
        return FColors->Swatch(FExtensions->Items[row].Ext.View());
    return {};
}
