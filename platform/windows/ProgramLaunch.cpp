// Starting a program on Windows: arguments are joined into one command line
// by the quoting that the C runtime's own splitting undoes (so an address
// stays one argument, whatever it holds), and CreateProcessW starts the
// program found for the first of them. No shell runs, nothing is waited for.
#include "platform/ProgramLaunch.h"

#include "platform/windows/WinSystem.h"

namespace {

// One argument as the C runtime's splitting reads it back: quoted when it
// holds a blank, a tab or a quote, with backslashes doubled before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

// The rules of CommandLineToArgvW: the program's name ends at a blank unless
// quoted, and takes no escapes; after it, 2n backslashes before a quote are n
// and the quote toggles quoting, 2n+1 are n and a literal quote, and "" inside
// quotes is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i == line.size()) return args;
    std::string program;
    if (line[i] == '"') {
        const size_t end = line.find('"', i + 1);
        program = line.substr(i + 1, (end == std::string_view::npos ? line.size() : end) - i - 1);
        i = end == std::string_view::npos ? line.size() : end + 1;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        program += line[i++];
    args.push_back(std::move(program));
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find_first_of("\\/:") != std::string::npos) return name;
    const std::wstring wide = WideOf(name);
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = SearchPathW(nullptr, wide.c_str(), L".exe",
                                    static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (n == 0) return {};
        if (n < found.size()) {
            found.resize(n);
            return Utf8Of(found);
        }
        found.resize(n);
    }
}

bool StartProgram(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    for (const std::string& a : args)
        if (a.find('\0') != std::string::npos) return false;
    const std::string program = FindProgram(args[0]);
    if (program.empty()) return false;
    std::wstring line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += L' ';
        AppendQuoted(line, WideOf(i == 0 ? program : args[i]));
    }
    const std::wstring application = WideOf(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::string ModuleFilePath(const void* address) {
    HMODULE module = nullptr;
    if (address != nullptr &&
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    for (DWORD room = MAX_PATH; room <= 65536; room *= 4) {
        std::wstring path(room, L'\0');
        const DWORD n = GetModuleFileNameW(module, path.data(), room);
        if (n == 0) return {};
        if (n < room) {
            path.resize(n);
            return Utf8Of(path);
        }
    }
    return {};
}
