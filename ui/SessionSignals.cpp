#include "ui/SessionSignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
// The self-pipe: the handler may only write to it; the event loop reads it.
int Pipe[2] = {-1, -1};
struct sigaction Previous[kSignals.size()];

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t n = ::write(Pipe[1], &number, 1);
    errno = saved;
}

} // namespace

TSessionSignals::TSessionSignals(QObject* parent) : QObject(parent) {
    if (Pipe[0] >= 0 || ::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // A second instance, or no descriptors left: the signals keep their
        // default, which ends the program.
        return;
    }
    FNotifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSessionSignals::Read);
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &Previous[i]);
}

TSessionSignals::~TSessionSignals() {
    if (FNotifier == nullptr) return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &Previous[i], nullptr);
    delete FNotifier;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
}

void TSessionSignals::Read() {
    unsigned char number = 0;
    bool got = false;
    while (::read(Pipe[0], &number, 1) == 1)
        got = true;
    if (!got) return;
    if (FReceived == 0) FReceived = number;
    Q_EMIT SessionEnded(number);
    // Modal dialogs go first, so that their own loops return to the one
    // below; the main window's close stops a running scan.
    QApplication::closeAllWindows();
}
