#include "platform/DirectorySearch.h"

#include "platform/FolderHandles.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Most folders are small: a search starts with a small buffer and doubles it
// for every read that filled it, so that many open searches do not each hold
// a large buffer.
constexpr int kFirstBuffer = 2048;
constexpr int kLargestBuffer = 64 * 1024;

constexpr unsigned kStatMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_INO | STATX_NLINK;

int OpenFolder(int dirFd, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// 512-byte blocks, whatever the file system's block size; no real file has
// enough of them to overflow.
int64_t DiskBytes(uint64_t blocks) {
    return blocks > static_cast<uint64_t>(INT64_MAX) / 512 ? INT64_MAX
                                                           : static_cast<int64_t>(blocks * 512);
}

uint64_t DeviceOf(const struct statx& st) {
    return makedev(st.stx_dev_major, st.stx_dev_minor);
}

// The kernel marks the root of every mount, a bind mount of the same
// filesystem included; older kernels do not, and there a mount of another
// filesystem still shows by its device.
bool IsMountRoot(const struct statx& st, uint64_t folderDev) {
    if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return DeviceOf(st) != folderDev;
}

} // namespace

int OpenFolderPath(const char* path) {
    const int fd = OpenFolder(AT_FDCWD, path, 0);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    const std::string_view all(path);
    // The folders on the way are passed through, not read: they need only
    // the search permission that the kernel's own walk of a shorter path asks.
    const size_t lastName = all.find_last_not_of(PathDelim);
    int at = OpenFolder(AT_FDCWD, path[0] == PathDelim ? "/" : ".",
                        lastName == std::string_view::npos ? 0 : O_PATH);
    std::string name;
    for (size_t start = 0; at >= 0 && start < all.size();) {
        size_t end = all.find(PathDelim, start);
        if (end == std::string_view::npos) end = all.size();
        if (end > start) {
            name.assign(all.substr(start, end - start));
            const int next = OpenFolder(at, name.c_str(), end > lastName ? 0 : O_PATH);
            const int err = errno;
            ::close(at);
            at = next;
            errno = err;
        }
        start = end + 1;
    }
    return at;
}

int TDirectorySearch::Check(int fd, uint64_t dev) {
    FFd = fd;
    if (FFd < 0) return errno;
    struct statx st;
    if (::statx(FFd, "", AT_EMPTY_PATH, STATX_TYPE, &st) != 0) {
        const int err = errno;
        Close();
        return err;
    }
    // The entry may have been replaced by a mount between listing and opening.
    if (dev != 0 && IsMountRoot(st, dev)) {
        Close();
        return EXDEV;
    }
    FDev = DeviceOf(st);
    return 0;
}

int TDirectorySearch::Open(const char* path) {
    Close();
    return Check(OpenFolderPath(path), 0);
}

int TDirectorySearch::OpenAt(int dirFd, const char* name, uint64_t dev) {
    Close();
    return Check(OpenFolder(dirFd, name, O_NOFOLLOW), dev);
}

int TDirectorySearch::OpenListed(int dirFd, const char* name, uint64_t dirDev, uint64_t dev) {
    // Where the kernel lacks openat2 or a filter refuses it, the plain open
    // and a stat do the same.
    static std::atomic<bool> noOpenat2{false};
    if (dev == 0 || noOpenat2.load(std::memory_order_relaxed)) return OpenAt(dirFd, name, dirDev);
    Close();
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    how.resolve = RESOLVE_NO_XDEV;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG)) {
        noOpenat2.store(true, std::memory_order_relaxed);
        return OpenAt(dirFd, name, dirDev);
    }
    if (fd < 0) return errno;
    FFd = static_cast<int>(fd);
    FDev = dev;
    return 0;
}

int OpenFolderStep(int at, const char* name) {
    return OpenFolder(at, name, O_NOFOLLOW);
}

void CloseFolderFd(int fd) {
    ::close(fd);
}

int TDirectorySearch::OpenChild(const TDirectorySearch& parent, const char* name) {
    Close();
    if (parent.FFd < 0) return EBADF;
    return OpenAt(parent.FFd, name, parent.FDev);
}

int TDirectorySearch::ReleaseFd() {
    const int fd = FFd;
    FFd = -1;
    Close();
    return fd;
}

void TDirectorySearch::Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    if (!FBufLent) FreeBuffer();
    FPos = FEnd = 0;
    FAtEnd = false;
    FReadError = 0;
}

void TDirectorySearch::FreeBuffer() {
    if (!FBufLent) std::free(FBuf);
    FBuf = nullptr;
    FBufSize = 0;
    FBufLent = false;
}

bool TDirectorySearch::Fill() {
    if (FAtEnd || FFd < 0) return false;
    if (FBufSize == 0 || (!FBufLent && FEnd > FBufSize / 2 && FBufSize < kLargestBuffer)) {
        const int size = FBufSize == 0 ? kFirstBuffer : FBufSize * 2;
        char* grown = static_cast<char*>(std::realloc(FBuf, size));
        if (grown == nullptr) throw std::bad_alloc();
        FBuf = grown;
        FBufSize = size;
    }
    long n;
    do {
        n = ::syscall(SYS_getdents64, FFd, FBuf, FBufSize);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        FAtEnd = true;
        FPos = FEnd = 0;
        return false;
    }
    FPos = 0;
    FEnd = static_cast<int>(n);
    return true;
}

bool TDirectorySearch::StatsApart() {
    return true;
}

namespace {

// What a stat says of entry, over the listing's word.
void TakeStat(TDirEntry& entry, const struct statx& st, uint64_t folderDev) {
    entry.IsDir = S_ISDIR(st.stx_mode);
    entry.IsReparse = S_ISLNK(st.stx_mode) || IsMountRoot(st, folderDev);
    entry.Size = S_ISREG(st.stx_mode) ? static_cast<int64_t>(st.stx_size) : 0;
    entry.DiskSize = S_ISREG(st.stx_mode) ? DiskBytes(st.stx_blocks) : 0;
    entry.Dev = folderDev;
    entry.Ino = st.stx_ino;
    entry.Links = st.stx_nlink;
    entry.OwnDev = DeviceOf(st);
}

int StatEntry(int folderFd, const char* name, struct statx& st) {
    return ::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                   kStatMask, &st) == 0
               ? 0
               : errno;
}

} // namespace

int TDirectorySearch::StatApart(TDirEntry& entry) const {
    struct statx st;
    const int error = StatEntry(FFd, entry.Name.data(), st);
    if (error == 0) TakeStat(entry, st, FDev);
    return error;
}

bool TDirectorySearch::Next(TDirEntry& entry) {
    for (;;) {
        if (FPos >= FEnd && !Fill()) return false;
        auto* d = reinterpret_cast<LinuxDirent64*>(FBuf + FPos);
        FPos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (FFoldersOnly && d->d_type != DT_DIR && d->d_type != DT_UNKNOWN) {
            // A link is never a folder of the walk, and anything else that is
            // not a folder is only of interest as such.
            entry = TDirEntry{name, false, d->d_type == DT_LNK, 0, 0, FDev, d->d_ino, 0, 0};
            MarkExtension(entry);
            return true;
        }
        if (FNamesOnly) {
            entry = TDirEntry{name, d->d_type == DT_DIR, false, 0, 0, FDev, d->d_ino, 0, 0};
            MarkExtension(entry);
            return true;
        }
        struct statx st;
        if (const int error = StatEntry(FFd, name, st); error != 0) {
            // Gone between listing and stat: as if it had never been listed.
            // Not ours to stat (a folder we may read but not search): the
            // folder's listing is incomplete, and says so; what it says of a
            // folder is enough to give it a record of its own (it will not
            // open either).
            if (error == ENOENT) continue;
            NoteReadError(error);
            if (d->d_type != DT_DIR) continue;
            entry = TDirEntry{name, true, false, 0, 0, FDev, d->d_ino, 0, 0};
            MarkExtension(entry);
            return true;
        }
        entry.Name = name;
        TakeStat(entry, st, FDev);
        MarkExtension(entry);
        return true;
    }
}
