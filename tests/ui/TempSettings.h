// The window's remembered choices (ui/WindowSettings.h) go to a folder of
// this test run, made before main() and so before Qt first looks for the
// configuration folder; the user's own settings are never read or written.
// So do the scans the window keeps: the user's store is never touched.
// ClearWindowSettings() starts a test from the defaults.
#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

inline const QTemporaryDir& TestSettingsDir() {
    static const QTemporaryDir dir;
    return dir;
}

inline const bool kTestSettingsInTemp = [] {
    if (!TestSettingsDir().isValid()) qFatal("no temporary folder for the settings");
    qputenv("XDG_CONFIG_HOME", TestSettingsDir().path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (TestSettingsDir().path() + QStringLiteral("/data")).toLocal8Bit());
    return true;
}();

inline void ClearWindowSettings() {
    QSettings(QStringLiteral("quorvix"), QStringLiteral("quorvix")).clear();
}
