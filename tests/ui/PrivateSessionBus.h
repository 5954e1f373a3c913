// For tests that talk to the session bus: the test runs on a bus of its own,
// so that neither the desktop's file manager nor a test running beside it
// answers in place of the test's fake. Call first thing in main.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

#include <vector>

// Re-executes this program under dbus-run-session once. Where that tool is
// missing the program goes on with whatever bus there is.
inline void RunOnPrivateSessionBus(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("QUORVIX_PRIVATE_BUS")) return;
    qputenv("QUORVIX_PRIVATE_BUS", QByteArray("1"));
    char tool[] = "dbus-run-session";
    char separator[] = "--";
    // The link resolved here: in the new process it would name the tool.
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return;
    std::vector<char*> args{tool, separator, self.data()};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp(tool, args.data());
}
