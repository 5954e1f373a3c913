#include "platform/RegisteredCommand.h"

#include "platform/Paths.h"
#include "platform/ProgramLaunch.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger files are not configuration: they are not read.
constexpr off_t MaxKeyFileSize = 1 << 20;
// Subfolders of an applications folder that give desktop ids ("vendor-app.desktop").
constexpr int MaxIdDepth = 4;

constexpr std::string_view DesktopSuffix = ".desktop";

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

bool Contains(const std::vector<std::string>& items, std::string_view item) {
    return std::find(items.begin(), items.end(), item) != items.end();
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

bool IsFileType(const std::string& path, mode_t type) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The whole of a small regular file. A FIFO or device put in a file's place
// is not opened for reading in earnest (O_NONBLOCK) and is refused.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxKeyFileSize) {
        text.emplace();
        char chunk[8192];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) text.reset();
            if (n <= 0) break;
            text->append(chunk, static_cast<size_t>(n));
            if (text->size() > static_cast<size_t>(MaxKeyFileSize)) {
                text.reset(); // it grew while being read
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

// Groups of a key file (mimeapps.list, mimeinfo.cache, a desktop entry), each
// key's first value. Values keep their escapes.
using TGroup = std::map<std::string, std::string, std::less<>>;
using TKeyFile = std::map<std::string, TGroup, std::less<>>;

std::optional<TKeyFile> ReadKeyFile(const std::string& path) {
    const auto text = ReadSmallFile(path);
    if (!text) return std::nullopt;
    TKeyFile file;
    TGroup* group = nullptr;
    for (size_t pos = 0; pos < text->size();) {
        size_t end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        std::string_view l(text->data() + pos, end - pos);
        pos = end + 1;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.empty() || l.front() == '#') continue;
        if (l.front() == '[') {
            group = l.size() >= 2 && l.back() == ']' ? &file[std::string(l.substr(1, l.size() - 2))]
                                                     : nullptr;
            continue;
        }
        if (group == nullptr) continue;
        const size_t eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view k = l.substr(0, eq), v = l.substr(eq + 1);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t'))
            k.remove_suffix(1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        group->emplace(std::string(k), std::string(v));
    }
    return file;
}

std::string_view Value(const TKeyFile& file, std::string_view group, std::string_view key) {
    const auto g = file.find(group);
    if (g == file.end()) return {};
    const auto v = g->second.find(key);
    return v == g->second.end() ? std::string_view() : std::string_view(v->second);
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

// The percent signs of a program name: the program takes no field codes.
std::string LiteralPercents(std::string_view token) {
    std::string out;
    for (size_t i = 0; i < token.size(); ++i) {
        out += token[i];
        if (token[i] == '%' && i + 1 < token.size() && token[i + 1] == '%') ++i;
    }
    return out;
}

struct TMimeAppsList {
    TKeyFile Groups;
    bool DesktopSpecific = false;
    // Added and removed associations reach only the entries of this
    // applications folder and the ones after it; config lists reach all.
    size_t FirstFolder = 0;
};

struct TXdg {
    std::vector<TMimeAppsList> Lists;      // in the order they are asked
    std::vector<std::string> Applications; // empty where that folder is unknown
};

TXdg ReadXdg() {
    std::vector<std::string> desktops;
    if (const char* d = std::getenv("XDG_CURRENT_DESKTOP"))
        for (auto& name : SplitList(d, ':')) {
            for (auto& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (name.find(PathDelim) == std::string::npos) desktops.push_back(std::move(name));
        }
    TXdg x;
    auto addLists = [&](const std::string& dir, size_t firstFolder) {
        if (dir.empty()) return;
        for (const auto& d : desktops)
            if (auto f = ReadKeyFile(dir + PathDelim + d + "-mimeapps.list"))
                x.Lists.push_back({std::move(*f), true, firstFolder});
        if (auto f = ReadKeyFile(dir + PathDelim + "mimeapps.list"))
            x.Lists.push_back({std::move(*f), false, firstFolder});
    };
    addLists(EnvDir("XDG_CONFIG_HOME", "/.config"), 0);
    for (const auto& d : EnvDirs("XDG_CONFIG_DIRS", "/etc/xdg"))
        addLists(d, 0);
    std::vector<std::string> data{EnvDir("XDG_DATA_HOME", "/.local/share")};
    for (auto& d : EnvDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        data.push_back(std::move(d));
    for (size_t i = 0; i < data.size(); ++i) {
        const std::string apps = data[i].empty() ? std::string() : data[i] + "/applications";
        addLists(apps, i);
        x.Applications.push_back(apps);
    }
    return x;
}

bool IsDesktopId(std::string_view id) {
    // A desktop id is a file name: one with "/" would reach outside the folders.
    return id.size() > DesktopSuffix.size() && id.ends_with(DesktopSuffix) &&
           id.find(PathDelim) == std::string_view::npos;
}

// The file of a desktop id below one applications folder: "a-b.desktop" is
// a-b.desktop there, or else b.desktop in its subfolder a.
std::string FileOfId(const std::string& dir, std::string_view id, int depth) {
    std::string path = dir + PathDelim + std::string(id);
    if (IsFileType(path, S_IFREG)) return path;
    if (depth == 0) return {};
    for (size_t dash = id.find('-'); dash != std::string_view::npos;
         dash = id.find('-', dash + 1)) {
        const std::string_view sub = id.substr(0, dash);
        if (sub.empty() || sub == "." || sub == "..") continue;
        const std::string subDir = dir + PathDelim + std::string(sub);
        if (!IsFileType(subDir, S_IFDIR)) continue;
        std::string found = FileOfId(subDir, id.substr(dash + 1), depth - 1);
        if (!found.empty()) return found;
    }
    return {};
}

struct TEntry {
    TDesktopHandler Handler;
    std::vector<std::string> MimeTypes;
    size_t Folder = 0;
};

bool IsInstalled(const std::string& program) {
    return !program.empty() && !FindProgram(program).empty();
}

// The entry of a desktop id: the first applications folder that has it
// decides. Hidden means removed; a TryExec or Exec program that is not there
// means the application was uninstalled without its entry. An entry without
// a command is still the one chosen: it only cannot start.
std::optional<TEntry> LoadEntry(const TXdg& x, std::string_view id) {
    if (!IsDesktopId(id)) return std::nullopt;
    for (size_t i = 0; i < x.Applications.size(); ++i) {
        if (x.Applications[i].empty()) continue;
        std::string file = FileOfId(x.Applications[i], id, MaxIdDepth);
        if (file.empty()) continue;
        const auto keys = ReadKeyFile(file);
        if (!keys) return std::nullopt;
        auto value = [&](std::string_view key) {
            return Unescape(Value(*keys, "Desktop Entry", key));
        };
        if (value("Hidden") == "true") return std::nullopt;
        const std::string tryExec = value("TryExec");
        if (!tryExec.empty() && !IsInstalled(tryExec)) return std::nullopt;
        TEntry e;
        e.Handler.DesktopId = id;
        e.Handler.File = std::move(file);
        e.Handler.Exec = ParseExec(Value(*keys, "Desktop Entry", "Exec"));
        if (!e.Handler.Exec.empty() && !IsInstalled(LiteralPercents(e.Handler.Exec[0])))
            return std::nullopt;
        e.MimeTypes = SplitList(value("MimeType"), ';');
        e.Folder = i;
        return e;
    }
    return std::nullopt;
}

// Whether an entry is associated with the type: the first list that reaches
// its folder and adds or removes it decides, else the entry's own MimeType.
bool IsAssociated(const TXdg& x, const TEntry& e, std::string_view mimeType) {
    for (const auto& list : x.Lists) {
        if (list.DesktopSpecific || list.FirstFolder > e.Folder) continue;
        // Listed as both added and removed: removed, the safer reading.
        if (Contains(SplitList(Value(list.Groups, "Removed Associations", mimeType), ';'),
                     e.Handler.DesktopId))
            return false;
        if (Contains(SplitList(Value(list.Groups, "Added Associations", mimeType), ';'),
                     e.Handler.DesktopId))
            return true;
    }
    return Contains(e.MimeTypes, mimeType);
}

// The desktop ids below an applications folder, sorted for a stable choice.
void CollectIds(const std::string& dir, const std::string& prefix, int depth,
                std::vector<std::string>& ids) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(d))
        names.emplace_back(entry->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name == "." || name == "..") continue;
        const std::string path = dir + PathDelim + name;
        if (name.ends_with(DesktopSuffix) && IsFileType(path, S_IFREG))
            ids.push_back(prefix + name);
        else if (depth > 0 && IsFileType(path, S_IFDIR))
            CollectIds(path, prefix + name + "-", depth - 1, ids);
    }
}

} // namespace

std::vector<std::string> ParseExec(std::string_view value) {
    return SplitCommandLine(Unescape(value));
}

std::vector<std::string> ExecArguments(const std::vector<std::string>& exec, std::string_view arg) {
    std::vector<std::string> argv;
    if (exec.empty()) return argv;
    argv.push_back(LiteralPercents(exec[0]));
    bool placed = false;
    for (size_t t = 1; t < exec.size(); ++t) {
        const std::string& token = exec[t];
        std::string out;
        bool holdsArg = false;
        for (size_t i = 0; i < token.size(); ++i) {
            if (token[i] != '%') {
                out += token[i];
                continue;
            }
            if (++i == token.size()) break;
            switch (token[i]) {
            case 'u':
            case 'U':
            case 'f':
            case 'F':
                if (!placed) {
                    out += arg;
                    placed = holdsArg = true;
                }
                break;
            case '%':
                out += '%';
                break;
            default:
                break; // a field code that has no meaning here
            }
        }
        if (out.empty() && !token.empty() && !holdsArg) continue;
        argv.push_back(std::move(out));
    }
    if (!placed) argv.emplace_back(arg);
    return argv;
}

bool RunsThisProgram(const TDesktopHandler& handler) {
    if (handler.Exec.empty()) return false;
    const std::string program = FindProgram(LiteralPercents(handler.Exec[0]));
    struct stat self, other;
    return !program.empty() && ::stat("/proc/self/exe", &self) == 0 &&
           ::stat(program.c_str(), &other) == 0 && self.st_dev == other.st_dev &&
           self.st_ino == other.st_ino;
}

std::optional<TDesktopHandler> DefaultHandler(std::string_view mimeType,
                                              const TPassOver& passOver) {
    if (mimeType.empty()) return std::nullopt;
    const TXdg x = ReadXdg();
    const auto usable = [&](const std::optional<TEntry>& e) {
        return e && !(passOver && passOver(e->Handler));
    };
    for (const auto& list : x.Lists)
        for (const auto& id : SplitList(Value(list.Groups, "Default Applications", mimeType), ';'))
            if (auto e = LoadEntry(x, id); usable(e)) return std::move(e->Handler);

    // No default is installed: the most preferred entry associated with the type.
    std::vector<std::string> candidates;
    for (const auto& list : x.Lists)
        if (!list.DesktopSpecific)
            for (auto& id : SplitList(Value(list.Groups, "Added Associations", mimeType), ';'))
                candidates.push_back(std::move(id));
    for (const auto& dir : x.Applications)
        if (!dir.empty())
            if (const auto cache = ReadKeyFile(dir + "/mimeinfo.cache"))
                for (auto& id : SplitList(Value(*cache, "MIME Cache", mimeType), ';'))
                    candidates.push_back(std::move(id));
    // A cache can be stale or missing: the folders' own entries last.
    for (const auto& dir : x.Applications)
        if (!dir.empty()) CollectIds(dir, "", MaxIdDepth, candidates);

    std::set<std::string, std::less<>> tried;
    for (const auto& id : candidates) {
        if (!tried.insert(id).second) continue;
        if (auto e = LoadEntry(x, id); usable(e) && IsAssociated(x, *e, mimeType))
            return std::move(e->Handler);
    }
    return std::nullopt;
}
