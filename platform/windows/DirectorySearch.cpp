// The folder search on Windows: a folder handle read in batches of
// FILE_ID_BOTH_DIR_INFO records, which give with each name its size, its
// allocation, its attributes, its reparse tag and its file id, without a call
// per entry. A sub-folder is opened relative to its parent's handle, so depth
// is bounded by no path length. The handle lives in FFd (Windows handles fit
// in 32 bits), the volume's serial number in FDev; FBuf holds the batch and,
// after it, the current name in UTF-8.
#include "platform/DirectorySearch.h"

#include "platform/FolderHandles.h"
#include "platform/windows/WinSystem.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <winternl.h>

namespace {

// Most folders are small: the first batch is read into a small buffer, and a
// folder that needs a second batch gets a large one.
constexpr int kFirstListBytes = 4 * 1024;
constexpr int kListBytes = 64 * 1024;
// A name of up to 341 UTF-16 units fits (NTFS allows 255); longer ones are
// converted into a spare buffer of the thread.
constexpr int kNameBytes = 1024;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

// Symbolic links, junctions and volume mount points name another place and
// are never entered; other reparse points (deduplicated, cloud or compressed
// files) hold their own data and are counted as what they are. A tag the
// system does not give is taken as a link.
bool IsNameSurrogate(DWORD attributes, DWORD tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    return tag == 0 || (tag & 0x20000000) != 0;
}

int OpenedFolder(HANDLE h, uint64_t& serial) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        const int error = ErrnoOf(GetLastError());
        CloseHandle(h);
        return -error;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(h);
        return -ENOTDIR;
    }
    serial = info.dwVolumeSerialNumber;
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

} // namespace

int OpenFolderPath(const char* path) {
    const std::wstring full = ExtendedPath(path);
    if (full.empty()) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    HANDLE h = CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    uint64_t serial = 0;
    const int fd = OpenedFolder(h, serial);
    if (fd < 0) {
        errno = -fd;
        return -1;
    }
    return fd;
}

int TDirectorySearch::Open(const char* path) {
    Close();
    const int fd = OpenFolderPath(path);
    if (fd < 0) return errno;
    BY_HANDLE_FILE_INFORMATION info;
    GetFileInformationByHandle(HandleOf(fd), &info);
    return Check(fd, info.dwVolumeSerialNumber);
}

// Opens the folder `name` relative to the folder handle at, the reparse point
// itself if it is one; "." is at's folder again. The handle, or -errno.
static int OpenRelative(int at, const char* name) {
    const std::wstring wide = std::strcmp(name, ".") == 0 ? std::wstring() : WideOf(name);
    if (wide.size() > 32767) return -ENAMETOOLONG;
    UNICODE_STRING uname;
    uname.Buffer = const_cast<PWSTR>(wide.c_str());
    uname.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    uname.MaximumLength = uname.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &uname, OBJ_CASE_INSENSITIVE, HandleOf(at), nullptr);
    IO_STATUS_BLOCK io;
    HANDLE h = nullptr;
    // FILE_OPEN, a folder, synchronous, for backup, the reparse point itself.
    const NTSTATUS status =
        NtCreateFile(&h, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 1,
                     0x00000001 | 0x00000020 | 0x00004000 | 0x00200000, nullptr, 0);
    if (status < 0) return -ErrnoOf(RtlNtStatusToDosError(status));
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

int OpenFolderStep(int at, const char* name) {
    const int fd = OpenRelative(at, name);
    if (fd < 0) errno = -fd;
    return fd < 0 ? -1 : fd;
}

void CloseFolderFd(int fd) {
    CloseHandle(HandleOf(fd));
}

int TDirectorySearch::OpenChild(const TDirectorySearch& parent, const char* name) {
    Close();
    if (parent.FFd < 0) return EBADF;
    const int fd = OpenRelative(parent.FFd, name);
    if (fd < 0) return -fd;
    return Check(fd, parent.FDev);
}

int TDirectorySearch::OpenAt(int dirFd, const char* name, uint64_t dev) {
    Close();
    const int fd = OpenRelative(dirFd, name);
    if (fd < 0) return -fd;
    return Check(fd, dev);
}

int TDirectorySearch::OpenListed(int dirFd, const char* name, uint64_t dirDev, uint64_t) {
    return OpenAt(dirFd, name, dirDev);
}

int TDirectorySearch::Check(int fd, uint64_t dev) {
    if (!FBufLent && FBuf == nullptr) {
        FBuf = new (std::nothrow) char[kFirstListBytes + kNameBytes];
        if (FBuf == nullptr) {
            CloseHandle(HandleOf(fd));
            return ENOMEM;
        }
        FBufSize = kFirstListBytes + kNameBytes;
    }
    FFd = fd;
    FDev = dev;
    FPos = FEnd = 0;
    FAtEnd = false;
    FIndex = 0;
    return 0;
}

bool TDirectorySearch::Fill() {
    if (FAtEnd) return false;
    if (FIndex != 0 && !FBufLent && FBufSize < kListBytes + kNameBytes) {
        // The batch before is used up, and so is the name given last.
        FreeBuffer();
        FBuf = new char[kListBytes + kNameBytes];
        FBufSize = kListBytes + kNameBytes;
    }
    const int room = FBufSize - kNameBytes;
    if (room < 1024) return false;
    // The first call restarts the listing; later ones go on from there.
    const auto kind = FIndex == 0 ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
    FIndex = 1;
    if (!GetFileInformationByHandleEx(HandleOf(FFd), kind, FBuf, static_cast<DWORD>(room))) {
        FAtEnd = true;
        // The end of the listing, or a listing cut short: the folder is then
        // not fully read.
        const DWORD error = GetLastError();
        if (error != ERROR_NO_MORE_FILES && FReadError == 0) FReadError = ErrnoOf(error);
        return false;
    }
    FPos = 0;
    FEnd = room;
    return true;
}

bool TDirectorySearch::StatsApart() {
    return false; // a listing's batch holds the sizes
}

int TDirectorySearch::StatApart(TDirEntry&) const {
    return 0;
}

bool TDirectorySearch::Next(TDirEntry& entry) {
    if (FFd < 0) return false;
    for (;;) {
        if (FPos >= FEnd && !Fill()) return false;
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(FBuf + FPos);
        FPos = info->NextEntryOffset == 0 ? FEnd : FPos + static_cast<int>(info->NextEntryOffset);
        const size_t units = info->FileNameLength / sizeof(wchar_t);
        const wchar_t* wname = info->FileName;
        if ((units == 1 && wname[0] == L'.') ||
            (units == 2 && wname[0] == L'.' && wname[1] == L'.'))
            continue;
        const std::string name = Utf8Of(wname, units);
        char* out = FBuf + (FBufSize - kNameBytes);
        if (name.size() < static_cast<size_t>(kNameBytes)) {
            std::memcpy(out, name.c_str(), name.size() + 1);
            entry.Name = std::string_view(out, name.size());
        } else {
            thread_local std::string longName;
            longName = name;
            entry.Name = longName;
        }
        const DWORD attributes = info->FileAttributes;
        entry.IsDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // For a reparse point the EA size field holds its tag.
        entry.IsReparse = IsNameSurrogate(attributes, info->EaSize);
        const bool file = !entry.IsDir && !entry.IsReparse;
        entry.Size = file ? info->EndOfFile.QuadPart : 0;
        entry.DiskSize = file ? info->AllocationSize.QuadPart : 0;
        entry.Dev = FDev;
        entry.Ino = static_cast<uint64_t>(info->FileId.QuadPart);
        // Listings give no count of names, and asking needs an open per file:
        // every file is taken as one that may have more, so the walk counts
        // each volume and file id once, at the cost of remembering them all.
        entry.Links = file ? 2 : 0;
        entry.OwnDev = entry.IsDir ? FDev : 0;
        MarkExtension(entry);
        return true;
    }
}

void TDirectorySearch::FreeBuffer() {
    if (!FBufLent) delete[] FBuf;
    FBuf = nullptr;
    FBufSize = 0;
    FBufLent = false;
}

int TDirectorySearch::ReleaseFd() {
    const int fd = FFd;
    FFd = -1;
    Close();
    return fd;
}

void TDirectorySearch::Close() {
    if (FFd >= 0) CloseHandle(HandleOf(FFd));
    FFd = -1;
    if (!FBufLent) FreeBuffer();
    FPos = FEnd = 0;
    FAtEnd = false;
    FIndex = 0;
    FReadError = 0;
}
