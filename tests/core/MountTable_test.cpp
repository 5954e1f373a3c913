#include "TempTree.h"
#include "platform/MountTable.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

std::string Line(const std::string& dev, const std::string& point, const std::string& type,
                 const std::string& source, const std::string& optional = "shared:1") {
    static int id = 100;
    ++id;
    return std::to_string(id) + " 1 " + dev + " / " + point + " rw,relatime " + optional +
           (optional.empty() ? "" : " ") + "- " + type + " " + source + " rw\n";
}

std::vector<std::string> Points(const std::vector<TMountEntry>& mounts) {
    std::vector<std::string> r;
    for (const auto& m : mounts)
        r.push_back(m.MountPoint);
    return r;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(MountTable, DecodeMountField) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"/mnt/my\\040disk", "/mnt/my disk"},
        {"/a\\011b\\012c", "/a\tb\nc"},
        {"back\\134slash", "back\\slash"},
        {"/x\\377", "/x\xff"},
        {"short\\04", "short\\04"}, // too few digits at the end: kept as is
        {"nonoctal\\089", "nonoctal\\089"},
        {"trailing\\", "trailing\\"},
        {"nul\\000", "nul\\000"}, // a NUL cannot stand in a path
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeMountField(c.in), c.out) << c.in;
}

TEST(MountTable, ParseMountInfoFieldsAndMalformedLines) {
    const std::string text =
        "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 shared:7 - ext3 /dev/root rw\n"
        "37 35 8:1 / /media/my\\040stick rw - vfat /dev/sdb1 rw\n"
        "garbage\n"
        "\n"
        "38 35 8:2 / /no/dash rw shared:2 ext4 /dev/sda2 rw\n"
        "39 35 8:x / /bad/devnum rw - ext4 /dev/sda3 rw\n"
        "40 35 8:4 / relative rw - ext4 /dev/sda4 rw\n"
        "41 35 8:5 / /missing/source rw -\n"
        "42 35 0:50 / /last rw - tmpfs tmpfs rw"; // no newline at the end
    const auto m = ParseMountInfo(text);
    ASSERT_EQ(Points(m), (std::vector<std::string>{"/mnt/parent", "/media/my stick", "/last"}));
    EXPECT_EQ(m[0].FsType, "ext3");
    EXPECT_EQ(m[0].Device, "/dev/root");
    EXPECT_EQ(m[0].Major, 98u);
    EXPECT_EQ(m[0].Minor, 0u);
    EXPECT_EQ(m[1].Device, "/dev/sdb1");
    EXPECT_EQ(m[2].Minor, 50u);
}

TEST(MountTable, DriveListPolicyOrderAndOvermounts) {
    TempTree t;
    const std::string table =
        Line("0:21", "/proc", "proc", "proc") + Line("0:22", "/sys", "sysfs", "sysfs") +
        Line("0:6", "/dev", "devtmpfs", "devtmpfs") + Line("0:24", "/dev/shm", "tmpfs", "tmpfs") +
        Line("0:30", "/sys/fs/cgroup", "cgroup2", "cgroup2") +
        Line("0:31", "/proc/sys/fs/binfmt_misc", "autofs", "systemd-1") +
        Line("0:32", "/run", "tmpfs", "tmpfs") + Line("0:33", "/run/user/1000", "tmpfs", "tmpfs") +
        Line("0:34", "/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse") +
        Line("8:17", "/run/media/ann/STICK", "vfat", "/dev/sdb1") +
        Line("7:1", "/snap/core/123", "squashfs", "/dev/loop1") +
        Line("0:35", "/tmp", "tmpfs", "tmpfs") + Line("8:2", "/home", "ext4", "/dev/sda2", "") +
        Line("0:36", "/mnt/net", "autofs", "systemd-1") +
        Line("0:37", "/mnt/net", "nfs4", "server:/export") + // the automount, then the real one
        Line("8:3", "/mnt/my\\040disk", "ext4", "/dev/sda3") +
        Line("8:1", "/", "ext4", "/dev/sda1") + // the root listed last still comes first
        Line("8:5", "/boot/efi", "vfat", "/dev/sda5");
    WriteFile(t.Path("mountinfo"), table);
    const auto drives = GetDriveMounts(t.Path("mountinfo").c_str(), "");
    EXPECT_EQ(Points(drives),
              (std::vector<std::string>{"/", "/boot/efi", "/home", "/mnt/my disk", "/mnt/net",
                                        "/run/media/ann/STICK", "/tmp"}));
    for (const auto& d : drives) {
        if (d.MountPoint == "/mnt/net") {
            EXPECT_EQ(d.FsType, "nfs4");
        }
    }
}

TEST(MountTable, UnreadableTableGivesNoDrives) {
    TempTree t;
    EXPECT_TRUE(GetDriveMounts(t.Path("missing").c_str(), "").empty());
    EXPECT_TRUE(GetDriveMounts(t.Root().c_str(), "").empty()); // a folder, not a file
    WriteFile(t.Path("empty"), "");
    EXPECT_TRUE(GetDriveMounts(t.Path("empty").c_str(), "").empty());
}

TEST(MountTable, DisplayName) {
    const struct {
        TMountEntry m;
        std::string shown;
    } cases[] = {
        {{"/", "/dev/sda1", "ext4", 8, 1, "System"}, "System"},
        {{"/", "/dev/sda1", "ext4", 8, 1, ""}, "/dev/sda1 (ext4)"},
        {{"/tmp", "tmpfs", "tmpfs", 0, 35, ""}, "tmpfs"},
        {{"/x", "none", "overlay", 0, 36, ""}, "overlay"},
        {{"/y", "", "ext4", 0, 37, ""}, "ext4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.m.DisplayName(), c.shown) << c.m.Device;
}

// The labels need a real block device node to point at; any will do.
TEST(MountTable, LabelsFromLinksByDeviceNumber) {
    std::string device;
    dev_t rdev = 0;
    if (DIR* d = ::opendir("/dev")) {
        while (const dirent* e = ::readdir(d)) {
            struct stat st;
            const std::string p = std::string("/dev/") + e->d_name;
            if (::stat(p.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
                device = p;
                rdev = st.st_rdev;
                break;
            }
        }
        ::closedir(d);
    }
    if (device.empty()) GTEST_SKIP() << "no block device on this machine";

    TempTree t;
    t.Dir("by-label");
    t.Link(device, "by-label/My\\x20Disk");
    t.Link(t.Path("mountinfo"), "by-label/NotADevice"); // a link to a plain file is no label
    const std::string num = std::to_string(::major(rdev)) + ":" + std::to_string(::minor(rdev));
    WriteFile(t.Path("mountinfo"), Line(num, "/", "ext4", device) +
                                       Line("0:77", "/anon", "btrfs", device) +
                                       Line("0:78", "/other", "ext4", "/dev/none-such"));
    const auto drives = GetDriveMounts(t.Path("mountinfo").c_str(), t.Path("by-label").c_str());
    ASSERT_EQ(Points(drives), (std::vector<std::string>{"/", "/anon", "/other"}));
    EXPECT_EQ(drives[0].DisplayName(), "My Disk");
    EXPECT_EQ(drives[1].DisplayName(), "My Disk"); // found through its source's device node
    EXPECT_EQ(drives[2].DisplayName(), "/dev/none-such (ext4)");
}

TEST(MountTable, MachineTableIsShortAndSensible) {
    const auto drives = GetDriveMounts();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().MountPoint, "/");
    EXPECT_LT(drives.size(), 64u);
    for (const auto& d : drives) {
        EXPECT_FALSE(IsPseudoFilesystem(d.FsType)) << d.MountPoint << " " << d.FsType;
        for (const std::string sys : {"/proc", "/sys", "/dev"})
            EXPECT_FALSE(d.MountPoint == sys || d.MountPoint.starts_with(sys + "/"))
                << d.MountPoint;
    }
}
