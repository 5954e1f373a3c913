#include "ui/ListModelTexts.h"

#include "util/usutl.h"

#include <QFile>

#include <limits>
#include <string>

QString DisplayText(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString BinarySizeText(int64_t size) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    const QString atLeast =
        size == std::numeric_limits<int64_t>::max() ? QStringLiteral("at least ") : QString();
    if (size < 1024) return atLeast + QStringLiteral("%1 bytes").arg(size);
    double value = static_cast<double>(size);
    int unit = -1;
    while (value >= 1024.0 && unit + 1 < static_cast<int>(std::size(units))) {
        value /= 1024.0;
        ++unit;
    }
    // 1023.96 MiB would round to "1024.0 MiB": show it as the next unit.
    if (value >= 1023.95 && unit + 1 < static_cast<int>(std::size(units))) {
        value /= 1024.0;
        ++unit;
    }
    return atLeast + QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString SizeToolTip(int64_t size) {
    return QStringLiteral("%1 (%2 bytes)")
        .arg(BinarySizeText(size), QString::fromStdString(IntToThousands(size)));
}

std::string_view RecordPathText(const TPathText& path) {
    static thread_local std::string text;
    text.clear();
    path.AppendTo(text);
    return text;
}
