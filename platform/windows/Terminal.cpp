#include "platform/Terminal.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

void (*interruptHandler)(int) = nullptr;

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (interruptHandler) interruptHandler(SIGINT);
    return TRUE;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

bool KeepStandardStreamsOpen() {
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (HandleOf(fd) != INVALID_HANDLE_VALUE) continue;
        if (fd == 1) stdoutClosed = true;
        const int held = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (held >= 0 && held != fd) {
            _dup2(held, fd);
            _close(held);
        }
    }
    return stdoutClosed;
}

void UseBinaryStandardStreams() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

void CatchInterrupt(void (*onInterrupt)(int)) {
    interruptHandler = onInterrupt;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool IsTerminal(int fd) {
    DWORD mode;
    return GetConsoleMode(HandleOf(fd), &mode) != 0;
}
