/*
 * Wraps the POSIX calls for opening, reading, writing, closing and removing files, and adds file
 * identity, a folder check and absolute paths. The caller owns a descriptor it gets from an open
 * call and ends it with CloseFile. ReadSome and WriteSome make one system call each, so they may
 * move fewer bytes than asked.
 */
#include "platform/FileAccess.h"

#include "platform/DirectorySearch.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileId IdOfStat(const struct stat& st) {
    return {true, S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_dev),
            static_cast<uint64_t>(st.st_ino)};
}

} // namespace

int OpenForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

int CreateForWriting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

long ReadSome(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}

long WriteSome(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int CloseFile(int fd) {
    return ::close(fd);
}

TFileId IdOfOpenFile(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? IdOfStat(st) : TFileId{};
}

// Without followLinks a symbolic link is identified as itself, not as its target. A failed stat
// gives a default TFileId.
TFileId IdOfPath(const std::string& path, bool followLinks) {
    struct stat st;
    const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return rc == 0 ? IdOfStat(st) : TFileId{};
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

// Returns 0 for a folder, otherwise an errno value.
int FolderStatus(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENAMETOOLONG) return errno;
    // Longer than the kernel takes at once: opened as the scan opens it, one
    // name at a time.
    const int fd = OpenFolderPath(path.c_str());
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

std::string AbsolutePath(const std::string& folder) {
    std::string_view path = StripTrailingDelim(folder);
    if (!path.empty() && path[0] == PathDelim) return std::string(path);
    std::string cwd;
    for (size_t size = 4096;; size *= 2) {
        cwd.resize(size);
        if (::getcwd(cwd.data(), size) != nullptr) break;
        // Only ERANGE means the buffer was too small; after another error the path is returned
        // still relative.
        if (errno != ERANGE) return std::string(path);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    if (path == ".") return cwd;
    // With "/home/u" as the current folder, "./a" is joined as "a"; ".." parts are not resolved.
    if (path.starts_with("./")) path.remove_prefix(2);
    return JoinPath(cwd, path);
}
