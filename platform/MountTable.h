// The drives of this system: the mounted filesystems a user would call drives,
// read from the kernel's mount table without touching any of them. This unit
// is the one home of the policy on which mounts are pseudo filesystems.
// Everything it gives back is a plain value owned by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* DefaultMountTable = "/proc/self/mountinfo";
inline constexpr const char* DefaultLabelFolder = "/dev/disk/by-label";

struct TMountEntry {
    std::string MountPoint; // bytes, escapes decoded
    std::string Device;     // the mount source, escapes decoded
    std::string FsType;
    uint32_t Major = 0;
    uint32_t Minor = 0;
    std::string Label; // the volume label, empty when none is known

    // The label; else the device and the filesystem type.
    std::string DisplayName() const;
};

// The table's octal escapes (\040 for a blank, \134 for a backslash...).
std::string DecodeMountField(std::string_view field);

// Every well-formed line of a mountinfo text, in table order; lines that do
// not have the format are passed over.
std::vector<TMountEntry> ParseMountInfo(std::string_view text);

// The kernel's interface filesystems (proc, sysfs, cgroup...), which hold no
// user data.
bool IsPseudoFilesystem(std::string_view fsType);

// Whether a mount is one a user would call a drive.
bool IsDriveMount(const TMountEntry& mount);

// The drives from a mountinfo file: pseudo and system mounts left out, a
// mount point mounted over counted once, "/" first, then by mount point.
// Labels come from the symbolic links of labelFolder (udev's by-label links),
// matched by device number. A table that cannot be read gives no drives.
std::vector<TMountEntry> GetDriveMounts(const char* mountTable = DefaultMountTable,
                                        const char* labelFolder = DefaultLabelFolder);
