// The drives on Windows: the drive letters the system has, each with its
// volume's label and file system. Like the Linux side it reads nothing from
// the drive: a floppy or card reader without a medium has no label and no
// type, and is still a drive. The arguments name Linux's files and are not
// used here.
#include "platform/MountTable.h"

#include "platform/windows/WinSystem.h"

std::vector<TMountEntry> GetDriveMounts(const char*, const char*) {
    std::vector<TMountEntry> drives;
    wchar_t roots[512];
    const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(roots)), roots);
    if (n == 0 || n >= std::size(roots)) return drives;
    // An empty drive must not bring up the system's "insert a disk" box.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (const wchar_t* root = roots; *root != L'\0'; root += wcslen(root) + 1) {
        TMountEntry m;
        m.MountPoint = Utf8Of(root, wcslen(root));
        m.Device = m.MountPoint.substr(0, 2);
        const UINT type = GetDriveTypeW(root);
        if (type == DRIVE_NO_ROOT_DIR) continue;
        // A network drive that does not answer would hold up the listing.
        if (type != DRIVE_REMOTE && type != DRIVE_REMOVABLE && type != DRIVE_CDROM) {
            wchar_t label[MAX_PATH + 1] = L"", fs[MAX_PATH + 1] = L"";
            DWORD serial = 0, maxName = 0, flags = 0;
            if (GetVolumeInformationW(root, label, MAX_PATH + 1, &serial, &maxName, &flags, fs,
                                      MAX_PATH + 1)) {
                m.Label = Utf8Of(label, wcslen(label));
                m.FsType = Utf8Of(fs, wcslen(fs));
                m.Major = serial;
            }
        }
        drives.push_back(std::move(m));
    }
    SetErrorMode(oldMode);
    return drives;
}
