// The drives on Linux: the kernel's mount table and udev's label links.
#include "platform/MountTable.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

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
