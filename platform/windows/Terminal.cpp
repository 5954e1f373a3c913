/*
 * Prepares the standard streams, routes console interrupts to a handler given by the caller, and
 * measures how many columns a character takes. The interrupt handler is kept in a global, as the
 * system's callback has no parameter for it.
 */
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
    // FALSE passes other events, such as closing the console, on to the next handler.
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
        // When NUL opened under another number, it is copied onto fd and the spare descriptor
        // closed.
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
    // Set before registering, so that an event arriving at once finds the handler.
    interruptHandler = onInterrupt;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool IsTerminal(int fd) {
    DWORD mode;
    return GetConsoleMode(HandleOf(fd), &mode) != 0;
}

int TerminalColumns(int32_t c) {
    if ((c >= 0x1160 && c <= 0x11ff) || c == 0x200b) return 0;
    wchar_t units[2];
    int n = 1;
    if (c >= 0x10000) {
        // Builds a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        n = 2;
    } else {
        units[0] = static_cast<wchar_t>(c);
    }
    // The system's character types stand in for Unicode's width property.
    WORD types[2] = {};
    if (!GetStringTypeW(CT_CTYPE3, units, n, types)) return 1;
    if (types[0] & C3_NONSPACING) return 0;
    if (types[0] & (C3_FULLWIDTH | C3_IDEOGRAPH | C3_HIRAGANA | C3_KATAKANA)) return 2;
    return 1;
}
