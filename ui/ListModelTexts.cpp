#include "ui/ListModelTexts.h"

#include <QFile>

QString DisplayText(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
