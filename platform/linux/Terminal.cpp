/*
 * Independent helpers for a command-line program: they fill closed standard descriptors, hook the
 * termination signals and tell how many columns a character takes, with no state shared between
 * them.
 */
#include "platform/Terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unicode/uchar.h>
#include <unistd.h>

bool KeepStandardStreamsOpen() {
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) stdoutClosed = true;
        // open returns the lowest free descriptor, so going upward from 0 lands on fd itself: with
        // 0 and 1 open and 2 closed, it gives 2.
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
    return stdoutClosed;
}

void UseBinaryStandardStreams() {}

void CatchInterrupt(void (*onInterrupt)(int)) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        // A signal already ignored at start, as nohup does with SIGHUP, stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(signal, &sa, nullptr);
    }
}

bool IsTerminal(int fd) {
    return ::isatty(fd) != 0;
}

int TerminalColumns(int32_t c) {
    const int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR ||
        (c >= 0x1160 && c <= 0x11ff) || c == 0x200b)
        return 0;
    const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return ea == U_EA_WIDE || ea == U_EA_FULLWIDTH ? 2 : 1;
}
