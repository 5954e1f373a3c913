#include "platform/MountTable.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view kPseudoFilesystems[] = {
    "autofs",     "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs",
    "debugfs",    "devpts",      "devtmpfs",   "efivarfs",   "fusectl",   "fuse.gvfsd-fuse",
    "fuse.lxcfs", "fuse.portal", "hugetlbfs",  "mqueue",     "nfsd",      "nsfs",
    "proc",       "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",
    "tracefs",    "usbfs",
};

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes a label's unsafe bytes as \xNN in the link's name.
std::string DecodeUdevName(std::string_view name) {
    std::string r;
    r.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = HexValue(name[i + 2]);
            const int lo = HexValue(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                r.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        r.push_back(name[i]);
    }
    return r;
}

// Whether path is folder or lies below it, on whole names.
bool IsAtOrBelow(std::string_view path, std::string_view folder) {
    return path.starts_with(folder) &&
           (path.size() == folder.size() || path[folder.size()] == PathDelim);
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        const size_t end = std::min(line.find(' ', i), line.size());
        if (end > i) fields.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    return fields;
}

bool ParseDeviceNumber(std::string_view s, uint32_t& major, uint32_t& minor) {
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos) return false;
    const char* end = s.data() + s.size();
    auto r1 = std::from_chars(s.data(), s.data() + colon, major);
    auto r2 = std::from_chars(s.data() + colon + 1, end, minor);
    return r1.ec == std::errc() && r1.ptr == s.data() + colon && r2.ec == std::errc() &&
           r2.ptr == end;
}

// procfs files report no size: read until the end.
bool ReadWholeFile(const char* path, std::string& text) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char chunk[16384];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

using TDevice = std::pair<uint32_t, uint32_t>;

// Only the links and the device nodes they name are looked at: no drive is
// opened, so a slow or absent medium costs nothing.
std::map<TDevice, std::string> ReadLabels(const char* labelFolder) {
    std::map<TDevice, std::string> labels;
    if (labelFolder == nullptr || *labelFolder == '\0') return labels;
    DIR* dir = ::opendir(labelFolder);
    if (dir == nullptr) return labels;
    const int fd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        struct stat st;
        if (::fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISBLK(st.st_mode)) continue;
        labels.emplace(TDevice{::major(st.st_rdev), ::minor(st.st_rdev)},
                       DecodeUdevName(d->d_name));
    }
    ::closedir(dir);
    return labels;
}

std::string FindLabel(const TMountEntry& m, const std::map<TDevice, std::string>& labels) {
    if (labels.empty()) return {};
    auto it = labels.find({m.Major, m.Minor});
    if (it != labels.end()) return it->second;
    // btrfs and others give their mounts an anonymous device number; the
    // source's device node still names the block device.
    struct stat st;
    if (m.Device.starts_with("/dev/") && ::stat(m.Device.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode)) {
        it = labels.find({::major(st.st_rdev), ::minor(st.st_rdev)});
        if (it != labels.end()) return it->second;
    }
    return {};
}

} // namespace

std::string TMountEntry::DisplayName() const {
    if (!Label.empty()) return Label;
    if (Device.empty() || Device == FsType || Device == "none") return FsType;
    return Device + " (" + FsType + ")";
}

std::string DecodeMountField(std::string_view field) {
    std::string r;
    r.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            const int v =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (v > 0 && v < 256) {
                r.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        r.push_back(field[i]);
    }
    return r;
}

std::vector<TMountEntry> ParseMountInfo(std::string_view text) {
    std::vector<TMountEntry> mounts;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = std::min(text.find('\n', pos), text.size());
        const auto fields = SplitFields(text.substr(pos, eol - pos));
        pos = eol + 1;
        // id, parent, major:minor, root, mount point, options, optional
        // fields, "-", type, source, super options.
        if (fields.size() < 9) continue;
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 2 >= fields.size()) continue;
        TMountEntry m;
        if (!ParseDeviceNumber(fields[2], m.Major, m.Minor)) continue;
        m.MountPoint = DecodeMountField(fields[4]);
        if (m.MountPoint.empty() || m.MountPoint[0] != PathDelim) continue;
        m.FsType = DecodeMountField(fields[dash + 1]);
        m.Device = DecodeMountField(fields[dash + 2]);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

bool IsPseudoFilesystem(std::string_view fsType) {
    return std::find(std::begin(kPseudoFilesystems), std::end(kPseudoFilesystems), fsType) !=
           std::end(kPseudoFilesystems);
}

bool IsDriveMount(const TMountEntry& m) {
    if (IsPseudoFilesystem(m.FsType)) return false;
    // The kernel's interfaces, whatever filesystem carries them.
    for (std::string_view system : {"/proc", "/sys", "/dev"})
        if (IsAtOrBelow(m.MountPoint, system)) return false;
    // Runtime state in memory (/run, /run/user/1000, /run/lock); removable
    // media mounted below /run/media have real filesystems and stay.
    if ((m.FsType == "tmpfs" || m.FsType == "ramfs") && IsAtOrBelow(m.MountPoint, "/run"))
        return false;
    // Each installed snap package is a read-only image of its own.
    if (m.FsType == "squashfs" && IsAtOrBelow(m.MountPoint, "/snap")) return false;
    return true;
}

std::vector<TMountEntry> GetDriveMounts(const char* mountTable, const char* labelFolder) {
    std::string text;
    if (!ReadWholeFile(mountTable, text)) return {};

    // A later mount on the same point hides the earlier one: only the last
    // is what a listing of that folder shows.
    std::vector<TMountEntry> all = ParseMountInfo(text);
    std::map<std::string, TMountEntry> byPoint;
    for (auto& m : all)
        byPoint.insert_or_assign(m.MountPoint, std::move(m));

    const auto labels = ReadLabels(labelFolder);
    std::vector<TMountEntry> drives;
    for (auto& [point, m] : byPoint) {
        if (!IsDriveMount(m)) continue;
        m.Label = FindLabel(m, labels);
        drives.push_back(std::move(m));
    }
    // std::map already orders by bytes, and "/" sorts before every other
    // absolute path; the sort states the order rather than relying on that.
    std::stable_sort(drives.begin(), drives.end(), [](const TMountEntry& a, const TMountEntry& b) {
        if ((a.MountPoint == RootFolder) != (b.MountPoint == RootFolder))
            return a.MountPoint == RootFolder;
        return a.MountPoint < b.MountPoint;
    });
    return drives;
}
