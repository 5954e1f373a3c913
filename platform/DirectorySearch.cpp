#include "platform/DirectorySearch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
// for every read that filled it, so a tree thousands of levels deep does not
// hold a large buffer per level.
constexpr int kFirstBuffer = 2048;
constexpr int kLargestBuffer = 64 * 1024;

int OpenFolder(int dirFd, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

int TDirectorySearch::Open(const char* path) {
    Close();
    FFd = OpenFolder(AT_FDCWD, path, 0);
    if (FFd < 0) return errno;
    struct stat st;
    if (::fstat(FFd, &st) != 0) {
        const int err = errno;
        Close();
        return err;
    }
    FDev = st.st_dev;
    return 0;
}

int TDirectorySearch::OpenChild(const TDirectorySearch& parent, const char* name) {
    Close();
    if (parent.FFd < 0) return EBADF;
    FFd = OpenFolder(parent.FFd, name, O_NOFOLLOW);
    if (FFd < 0) return errno;
    struct stat st;
    // The entry may have been replaced by a mount between listing and opening.
    if (::fstat(FFd, &st) != 0 || st.st_dev != parent.FDev) {
        const int err = errno ? errno : EXDEV;
        Close();
        return err;
    }
    FDev = st.st_dev;
    return 0;
}

void TDirectorySearch::Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    std::free(FBuf);
    FBuf = nullptr;
    FBufSize = 0;
    FPos = FEnd = 0;
    FAtEnd = false;
}

bool TDirectorySearch::Fill() {
    if (FAtEnd || FFd < 0) return false;
    if (FBufSize == 0 || (FEnd > FBufSize / 2 && FBufSize < kLargestBuffer)) {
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

bool TDirectorySearch::Next(TDirEntry& entry) {
    for (;;) {
        if (FPos >= FEnd && !Fill()) return false;
        auto* d = reinterpret_cast<LinuxDirent64*>(FBuf + FPos);
        FPos += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat st;
        if (::fstatat(FFd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
            // Gone between listing and stat, or not ours to stat: what the
            // listing says of a folder is enough to give it a record of its
            // own (it will not open); anything else is passed over.
            if (d->d_type != DT_DIR) continue;
            entry = TDirEntry{name, true, false, 0};
            return true;
        }
        entry.Name = name;
        entry.IsDir = S_ISDIR(st.st_mode);
        entry.IsReparse = S_ISLNK(st.st_mode) || (entry.IsDir && st.st_dev != FDev);
        entry.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
        return true;
    }
}

void RaiseOpenFileLimit() {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
}
