#include "ui/QuorvixApplication.h"

#include <QMessageBox>

#include <cstdio>
#include <exception>
#include <new>

TQuorvixApplication::TQuorvixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQuorvixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Making a text from what() could fail the same way.
        ShowException(QStringLiteral("Out of memory."));
    } catch (const std::exception& e) {
        QString message;
        try {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            message = QStringLiteral("Out of memory.");
        }
        ShowException(message);
    } catch (...) {
        ShowException(QStringLiteral("Unknown error."));
    }
    return false;
}

void TQuorvixApplication::ShowException(const QString& message) noexcept {
    try {
        QMessageBox::critical(activeWindow(), applicationName(), message);
    } catch (...) {
        // No memory for a window: the message still reaches the terminal,
        // and the program goes on.
        std::fputs("quorvix: could not show an error message (out of memory)\n", stderr);
    }
}
