#include "ui/ListModelTexts.h"

#include "util/usutl.h"

#include <QFile>

#include <string>

QString DisplayText(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

QString SizeText(int64_t size, TSizeUnits units) {
    return Text(units == TSizeUnits::Binary ? BinarySizeText(size) : IntToThousands(size));
}

QString SizeToolTip(int64_t size, TSizeUnits units) {
    if (units == TSizeUnits::Binary) return Text(ByteCountText(size));
    return QStringLiteral("%1 (%2)").arg(Text(BinarySizeText(size)), Text(ByteCountText(size)));
}

QString SizeWithUnitText(int64_t size, TSizeUnits units) {
    const QString bytes = Text(ByteCountText(size));
    if (size < 1024) return bytes;
    const QString binary = Text(BinarySizeText(size));
    return units == TSizeUnits::Binary ? QStringLiteral("%1 (%2)").arg(binary, bytes)
                                       : QStringLiteral("%1 (%2)").arg(bytes, binary);
}

std::string_view RecordPathText(const TPathText& path) {
    static thread_local std::string text;
    text.clear();
    path.AppendTo(text);
    return text;
}
