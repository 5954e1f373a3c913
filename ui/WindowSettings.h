// The choices the window keeps between runs, in the user's QSettings file
// ($XDG_CONFIG_HOME/quorvix/quorvix.conf). Each read and write opens the file
// anew, on the window's thread; nothing is cached here.
#pragma once

#include <QByteArray>

class TWindowSettings {
public:
    // Sizes in binary units rather than exact counts; off by default.
    static bool SizesInUnits();
    static void SetSizesInUnits(bool on);
    // The scan counts disk use (allocated blocks) rather than the byte
    // length; off by default.
    static bool DiskUsage();
    static void SetDiskUsage(bool on);
    // The treemap window's place and size (QWidget::saveGeometry), or empty.
    static QByteArray TreemapGeometry();
    static void SetTreemapGeometry(const QByteArray& geometry);
};
