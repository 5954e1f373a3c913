#include "platform/RegisteredCommand.h"

#include "platform/Paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

// Larger files are not configuration: they are not read.
constexpr off_t MaxKeyFileSize = 1 << 20;

std::vector<std::string> SplitList(std::string_view text, char sep) {
    std::vector<std::string> items;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find(sep, pos);
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) items.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return items;
}

std::string EnvDir(const char* name, const char* homeRelative) {
    const char* value = std::getenv(name);
    // Relative values are invalid and ignored, as the base directory rules say.
    if (value != nullptr && value[0] == PathDelim) return value;
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == PathDelim ? std::string(home) + homeRelative
                                                   : std::string();
}

std::vector<std::string> EnvDirs(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    std::vector<std::string> dirs;
    for (auto& d : SplitList(value != nullptr && value[0] != '\0' ? value : fallback, ':'))
        if (d[0] == PathDelim) dirs.push_back(std::move(d));
    return dirs;
}

// The value of `key` in `group` of a key file (mimeapps.list, desktop entry);
// none when the file, the group or the key is missing.
std::optional<std::string> KeyFileValue(const std::string& path, std::string_view group,
                                        std::string_view key) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxKeyFileSize)
        return std::nullopt;
    std::ifstream in(path);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        std::string_view l(line);
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.empty() || l.front() == '#') continue;
        if (l.front() == '[') {
            inGroup = l.size() >= 2 && l.back() == ']' && l.substr(1, l.size() - 2) == group;
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view k = l.substr(0, eq), v = l.substr(eq + 1);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t'))
            k.remove_suffix(1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        if (k == key) return std::string(v);
    }
    return std::nullopt;
}

// The escapes of a desktop entry's string values.
std::string Unescape(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\', out += v[i];
        }
    }
    return out;
}

struct TXdgDirs {
    std::vector<std::string> MimeAppsLists; // in the order they are asked
    std::vector<std::string> Applications;
};

TXdgDirs FindXdgDirs() {
    std::vector<std::string> desktops;
    if (const char* d = std::getenv("XDG_CURRENT_DESKTOP"))
        for (auto& name : SplitList(d, ':')) {
            for (auto& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            desktops.push_back(std::move(name));
        }
    TXdgDirs x;
    auto addLists = [&](const std::string& dir) {
        if (dir.empty()) return;
        for (const auto& d : desktops)
            x.MimeAppsLists.push_back(dir + PathDelim + d + "-mimeapps.list");
        x.MimeAppsLists.push_back(dir + "/mimeapps.list");
    };
    addLists(EnvDir("XDG_CONFIG_HOME", "/.config"));
    for (const auto& d : EnvDirs("XDG_CONFIG_DIRS", "/etc/xdg"))
        addLists(d);
    std::vector<std::string> data{EnvDir("XDG_DATA_HOME", "/.local/share")};
    for (auto& d : EnvDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        data.push_back(std::move(d));
    for (const auto& d : data) {
        if (d.empty()) continue;
        addLists(d + "/applications");
        x.Applications.push_back(d + "/applications");
    }
    return x;
}

enum class TEntry { Missing, Hidden, Found };

// The first desktop entry of that id in the applications folders decides;
// a hidden one counts as not installed.
TEntry FindEntry(const TXdgDirs& x, const std::string& id, std::string& exec) {
    // A desktop id is a file name: one with "/" would reach outside the folders.
    if (id.find(PathDelim) != std::string::npos || id.size() <= 8 ||
        id.compare(id.size() - 8, 8, ".desktop") != 0)
        return TEntry::Missing;
    for (const auto& dir : x.Applications) {
        const std::string path = dir + PathDelim + id;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (KeyFileValue(path, "Desktop Entry", "Hidden").value_or("") == "true")
            return TEntry::Hidden;
        exec = Unescape(KeyFileValue(path, "Desktop Entry", "Exec").value_or(""));
        return TEntry::Found;
    }
    return TEntry::Missing;
}

} // namespace

std::string ExecToCommand(std::string_view exec) {
    std::string out;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%') {
            out += exec[i];
            continue;
        }
        if (++i == exec.size()) break;
        switch (exec[i]) {
        case 'u':
        case 'U':
        case 'f':
        case 'F':
            out += "%1";
            break;
        case '%':
            out += '%';
            break;
        default:
            break; // a field code that has no meaning here
        }
    }
    return out;
}

std::string DefaultHandlerCommand(std::string_view mimeType) {
    const TXdgDirs x = FindXdgDirs();
    // The defaults first; only when none of them is installed, the added
    // associations, in the same order of files.
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const auto& list : x.MimeAppsLists) {
            const auto ids = KeyFileValue(list, group, mimeType);
            if (!ids) continue;
            for (const auto& id : SplitList(*ids, ';')) {
                std::string exec;
                if (FindEntry(x, id, exec) == TEntry::Found) return ExecToCommand(exec);
            }
        }
    }
    return {};
}
