#include "ui/WindowSettings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

QSettings Settings() {
    return QSettings(QStringLiteral("quorvix"), QStringLiteral("quorvix"));
}

const QString kSizesInUnits = QStringLiteral("window/sizesInUnits");
const QString kDiskUsage = QStringLiteral("window/diskUsage");
const QString kTreemapGeometry = QStringLiteral("treemap/geometry");

} // namespace

bool TWindowSettings::SizesInUnits() {
    return Settings().value(kSizesInUnits, false).toBool();
}

void TWindowSettings::SetSizesInUnits(bool on) {
    Settings().setValue(kSizesInUnits, on);
}

bool TWindowSettings::DiskUsage() {
    return Settings().value(kDiskUsage, false).toBool();
}

void TWindowSettings::SetDiskUsage(bool on) {
    Settings().setValue(kDiskUsage, on);
}

QByteArray TWindowSettings::TreemapGeometry() {
    return Settings().value(kTreemapGeometry).toByteArray();
}

void TWindowSettings::SetTreemapGeometry(const QByteArray& geometry) {
    Settings().setValue(kTreemapGeometry, geometry);
}
