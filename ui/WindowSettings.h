// The choices the window keeps between runs, in the user's QSettings file
// ($XDG_CONFIG_HOME/quorvix/quorvix.conf). Each read and write opens the file
// anew, on the window's thread; nothing is cached here.
#pragma once

#include <QByteArray>

#include <string>

class TWindowSettings {
public:
    // Sizes in binary units rather than exact counts; off by default.
    static bool SizesInUnits();
    static void SetSizesInUnits(bool on);
    // The scan counts disk use (allocated blocks) rather than the byte
    // length; off by default.
    static bool DiskUsage();
    static void SetDiskUsage(bool on);
    // Every completed scan of a folder is kept in the default store; on by
    // default.
    static bool KeepScans();
    static void SetKeepScans(bool on);
    // The store the history window reads, empty for the default one; a
    // PostgreSQL URI is kept without its password, which libpq finds in
    // ~/.pgpass or PGPASSWORD.
    static std::string HistoryStore();
    static void SetHistoryStore(const std::string& where);
    // The treemap window's place and size (QWidget::saveGeometry), or empty.
    static QByteArray TreemapGeometry();
    static void SetTreemapGeometry(const QByteArray& geometry);
};
