// The registered command on Windows: the "open" verb of a URL scheme's key
// in HKEY_CLASSES_ROOT (which joins HKCU\Software\Classes over the machine's
// classes), after the ProgId the user chose in the shell's settings when
// there is one. Its command line holds "%1" where the address goes.
#include "platform/RegisteredCommand.h"

#include "platform/ProgramLaunch.h"
#include "platform/windows/WinSystem.h"

namespace {

constexpr std::string_view kSchemePrefix = "x-scheme-handler/";

// The default value of key below root, environment variables expanded.
std::optional<std::wstring> DefaultValue(HKEY root, const std::wstring& key) {
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, bytes = 0;
    std::wstring value;
    LSTATUS rc = RegQueryValueExW(h, nullptr, nullptr, &type, nullptr, &bytes);
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        value.resize(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                              &bytes);
        value.resize(rc == ERROR_SUCCESS ? bytes / sizeof(wchar_t) : 0);
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
    } else {
        rc = ERROR_INVALID_DATA;
    }
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    if (type == REG_EXPAND_SZ) {
        const DWORD n = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
        std::wstring expanded(n, L'\0');
        if (n > 0 && ExpandEnvironmentStringsW(value.c_str(), expanded.data(), n) == n) {
            expanded.resize(n - 1);
            value = expanded;
        }
    }
    return value;
}

// A key of the classes as HKEY_CLASSES_ROOT gives it: the user's own first,
// then the machine's. Asked in that order here as Wine's HKEY_CLASSES_ROOT
// holds only the machine's.
std::optional<std::wstring> ClassesValue(const std::wstring& key) {
    if (auto user = DefaultValue(HKEY_CURRENT_USER, L"Software\\Classes\\" + key)) return user;
    return DefaultValue(HKEY_CLASSES_ROOT, key);
}

} // namespace

std::vector<std::string> ParseExec(std::string_view value) {
    return SplitCommandLine(value);
}

// The first argument that is "%1" takes the address (the command's "%1" in
// quotes, which the splitting unquoted), else the first that holds %1 in
// place of it; without one the address comes last.
std::vector<std::string> ExecArguments(const std::vector<std::string>& exec, std::string_view arg) {
    std::vector<std::string> argv(exec);
    if (argv.empty()) return argv;
    size_t at = argv.size();
    for (size_t i = 1; i < argv.size() && at == argv.size(); ++i)
        if (argv[i] == "%1") at = i;
    for (size_t i = 1; i < argv.size() && at == argv.size(); ++i)
        if (argv[i].find("%1") != std::string::npos) at = i;
    if (at == argv.size()) {
        argv.emplace_back(arg);
    } else {
        std::string& a = argv[at];
        a.replace(a.find("%1"), 2, arg);
    }
    return argv;
}

std::optional<TDesktopHandler> DefaultHandler(std::string_view mimeType, const TPassOver& passOver) {
    if (!mimeType.starts_with(kSchemePrefix)) return std::nullopt;
    const std::wstring scheme = WideOf(mimeType.substr(kSchemePrefix.size()));
    if (scheme.empty() || scheme.find(L'\\') != std::wstring::npos) return std::nullopt;
    std::wstring classKey = scheme;
    HKEY h;
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      (L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\" +
                       scheme + L"\\UserChoice")
                          .c_str(),
                      0, KEY_QUERY_VALUE, &h) == ERROR_SUCCESS) {
        wchar_t progId[256];
        DWORD bytes = sizeof progId - sizeof(wchar_t), type = 0;
        if (RegQueryValueExW(h, L"ProgId", nullptr, &type, reinterpret_cast<BYTE*>(progId),
                             &bytes) == ERROR_SUCCESS &&
            type == REG_SZ) {
            progId[bytes / sizeof(wchar_t)] = L'\0';
            if (ClassesValue(std::wstring(progId) + L"\\shell\\open\\command"))
                classKey = progId;
        }
        RegCloseKey(h);
    }
    const std::wstring key = classKey + L"\\shell\\open\\command";
    const auto command = ClassesValue(key);
    if (!command) return std::nullopt;
    TDesktopHandler handler;
    handler.DesktopId = Utf8Of(classKey);
    handler.File = "HKEY_CLASSES_ROOT\\" + Utf8Of(key);
    handler.Exec = ParseExec(Utf8Of(*command));
    if (passOver && passOver(handler)) return std::nullopt;
    return handler;
}

bool RunsThisProgram(const TDesktopHandler& handler) {
    if (handler.Exec.empty()) return false;
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    if (n == 0 || n >= 32768) return false;
    // Paths on Windows name a file regardless of case.
    return CompareStringOrdinal(self, static_cast<int>(n), WideOf(handler.Exec[0]).c_str(), -1,
                                TRUE) == CSTR_EQUAL;
}
