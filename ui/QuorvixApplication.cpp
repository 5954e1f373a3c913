#include "ui/QuorvixApplication.h"

#include <QMessageBox>

#include <exception>

TQuorvixApplication::TQuorvixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuorvixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error."));
    }
    return false;
}

void TQuorvixApplication::ShowException(const QString& message) {
    QMessageBox::critical(activeWindow(), applicationName(), message);
}
