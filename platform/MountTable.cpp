#include "platform/MountTable.h"

#include "platform/Paths.h"

#include <algorithm>
#include <charconv>
#include <iterator>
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

