// The end of the session as the window sees it: SIGTERM, SIGHUP and SIGINT
// close every window as a click on its close button does (a running scan is
// stopped first by the main window's own close), and the program then ends
// with 128 plus the signal's number. One instance at a time; the handlers
// go back to what they were when it is destroyed.
#pragma once

#include <QObject>

class QSocketNotifier;

class TSessionSignals final : public QObject {
    Q_OBJECT

public:
    explicit TSessionSignals(QObject* parent = nullptr);
    ~TSessionSignals() override;

    // The first signal received, or 0.
    int Received() const { return FReceived; }
    // The status the program ends with: 128 + Received(), or Normal when
    // no signal came.
    int ExitStatus(int Normal) const { return FReceived != 0 ? 128 + FReceived : Normal; }

Q_SIGNALS:
    void SessionEnded(int signal);

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
    int FReceived = 0;
};
