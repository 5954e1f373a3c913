#include "ui/WindowSettings.h"

#include "store/StoreBackend.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

QSettings Settings() {
    return QSettings(QStringLiteral("quorvix"), QStringLiteral("quorvix"));
}

const QString kSizesInUnits = QStringLiteral("window/sizesInUnits");
const QString kDiskUsage = QStringLiteral("window/diskUsage");
const QString kKeepScans = QStringLiteral("window/keepScans");
const QString kHistoryStore = QStringLiteral("history/store");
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

bool TWindowSettings::KeepScans() {
    return Settings().value(kKeepScans, true).toBool();
}

void TWindowSettings::SetKeepScans(bool on) {
    Settings().setValue(kKeepScans, on);
}

std::string TWindowSettings::HistoryStore() {
    return Settings().value(kHistoryStore).toString().toStdString();
}

void TWindowSettings::SetHistoryStore(const std::string& where) {
    // The settings file is no place for a password.
    Settings().setValue(kHistoryStore, QString::fromStdString(RedactedLocation(where, "")));
}

QByteArray TWindowSettings::TreemapGeometry() {
    return Settings().value(kTreemapGeometry).toByteArray();
}

void TWindowSettings::SetTreemapGeometry(const QByteArray& geometry) {
    Settings().setValue(kTreemapGeometry, geometry);
}
