#include "platform/ProgramLaunch.h"

#include "platform/Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size() &&
                       std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) {
                current += line[++i];
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inArg) args.push_back(std::move(current));
            current.clear();
            inArg = false;
        } else if (c == '"') {
            quoted = inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(std::move(current));
    return args;
}

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string ReadExeLink() {
    // The link's length is not known in advance: grow until it fits, up to a
    // bound far above any real path.
    for (size_t room = 1024; room <= 65536; room *= 4) {
        std::vector<char> buffer(room);
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
    }
    return {};
}

} // namespace

// The search is done before forking: the child may call only what is safe
// after fork in a process with threads, and a PATH search allocates.
std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find(PathDelim) != std::string::npos)
        return IsExecutableFile(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string_view path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    for (size_t pos = 0; pos <= path.size();) {
        size_t end = path.find(':', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string candidate(end > pos ? path.substr(pos, end - pos) : ".");
        candidate += PathDelim;
        candidate += name;
        if (IsExecutableFile(candidate)) return candidate;
        pos = end + 1;
    }
    return {};
}

namespace {

[[noreturn]] void ExecGrandchild(const char* program, char* const* argv, int errorFd) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    setsid(); // a terminal's Ctrl+C for this program does not reach the browser
    // Nothing of ours leaks into the program but stdin, stdout and stderr.
    if (errorFd > 3) ::close_range(3, static_cast<unsigned>(errorFd) - 1, 0);
    ::close_range(static_cast<unsigned>(errorFd) + 1, ~0u, 0);
    ::execve(program, argv, environ);
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(errorFd, &error, sizeof error);
    ::_exit(127);
}

} // namespace

// A double fork: the middle child starts the program and exits at once, so the
// program is adopted by init (or the session's subreaper), which reaps it. We
// wait for the middle child's own pid only, never for any child, so children
// that others in this process started (QProcess) are left alone. A pipe that
// closes on exec tells whether the exec succeeded.
bool StartProgram(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    // An argument cannot hold a zero byte: cut there, it would run as another.
    for (const auto& a : args)
        if (a.find('\0') != std::string::npos) return false;
    const std::string program = FindProgram(args[0]);
    if (program.empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(pipeFds[0]);
        const pid_t grandchild = ::_Fork();
        if (grandchild == 0) ExecGrandchild(program.c_str(), argv.data(), pipeFds[1]);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pipeFds[1]);
    bool started = false;
    if (middle > 0) {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(middle, &status, 0);
        } while (r < 0 && errno == EINTR);
        // With SIGCHLD ignored the middle child is reaped for us (ECHILD).
        const bool middleOk =
            r < 0 ? errno == ECHILD : WIFEXITED(status) && WEXITSTATUS(status) == 0;
        int error = 0;
        ssize_t n;
        do {
            n = ::read(pipeFds[0], &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        started = middleOk && n == 0;
    }
    ::close(pipeFds[0]);
    return started;
}

std::string ModuleFilePath(const void* module) {
    if (module == nullptr) return ReadExeLink();
    Dl_info info;
    if (::dladdr(module, &info) == 0 || info.dli_fname == nullptr) return {};
    // The loader names the main program by how it was started, not by its
    // full path: only a shared object's name is taken as it stands.
    if (info.dli_fname[0] == PathDelim) return info.dli_fname;
    return ReadExeLink();
}
