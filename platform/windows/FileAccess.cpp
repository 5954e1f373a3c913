/*
 * Opens, reads, writes, identifies and removes files through C runtime descriptors and Win32
 * handles. The calls that open, remove or inspect a path first pass it through ExtendedPath and
 * treat an empty result as failure. Both identity lookups end in IdOfHandle, so an open descriptor
 * and a path can be compared by the same fields.
 */
#include "platform/FileAccess.h"

#include "platform/windows/WinSystem.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

// Binary mode keeps the runtime from translating line ends, and _O_NOINHERIT keeps child processes
// from inheriting the descriptor. A path that cannot be converted sets errno, so callers see it
// like a failure of _wopen.
int OpenWide(const std::string& path, int flags) {
    const std::wstring full = ExtendedPath(path);
    if (full.empty()) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    return _wopen(full.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

TFileId IdOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return {};
    // A folder or a reparse point still gets an identity, but does not count as regular.
    const bool regular = GetFileType(h) == FILE_TYPE_DISK &&
                         (info.dwFileAttributes &
                          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    return {true, regular, info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// _read and _write return an int, so one call must not be asked for more than that can count.
// Larger requests are cut short, and the caller has to go on from the returned count.
constexpr size_t kMostAtOnce = INT_MAX / 2;

} // namespace

int OpenForReading(const std::string& path) {
    return OpenWide(path, _O_RDONLY);
}

int CreateForWriting(const std::string& path) {
    return OpenWide(path, _O_WRONLY | _O_CREAT | _O_TRUNC);
}

long ReadSome(int fd, void* buffer, size_t size) {
    return _read(fd, buffer, static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce));
}

long WriteSome(int fd, const void* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce));
}

int CloseFile(int fd) {
    return _close(fd);
}

TFileId IdOfOpenFile(int fd) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return h == INVALID_HANDLE_VALUE ? TFileId{} : IdOfHandle(h);
}

TFileId IdOfPath(const std::string& path, bool followLinks) {
    const std::wstring full = ExtendedPath(path);
    if (full.empty()) return {};
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW opens no folder. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link itself instead of its target.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    const TFileId id = IdOfHandle(h);
    CloseHandle(h);
    return id;
}

bool RemoveFile(const std::string& path) {
    const std::wstring full = ExtendedPath(path);
    return !full.empty() && DeleteFileW(full.c_str());
}

int FolderStatus(const std::string& path) {
    const std::wstring full = ExtendedPath(path);
    if (full.empty()) return ErrnoOf(GetLastError());
    HANDLE h = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    // Saved before CloseHandle, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) return ErrnoOf(error);
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = WideOf(path);
    // With no buffer the call returns the size including the terminating zero; the second returns
    // the length without it. For "C:\a" that is 5, then 4.
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // A result that no longer fits, as after a change of the current folder between the calls,
    // leaves the path as given.
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    // A folder's path keeps no separator at its end, but a drive's root does.
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return Utf8Of(full);
}
