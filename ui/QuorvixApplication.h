// The application object of the window program. An exception that escapes an
// event handler ends at its event dispatch: the message is shown in a message
// box and the program goes on with the next event.
#pragma once

#include <QApplication>

class TQuorvixApplication final : public QApplication {
    Q_OBJECT

public:
    TQuorvixApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of an exception that reached the event dispatch.
    // Never throws: a message that cannot be shown goes to stderr.
    static void ShowException(const QString& message) noexcept;
};
