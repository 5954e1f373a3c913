// Files by their path bytes, for the scan files and the command-line program:
// C library descriptors, opened in binary and not inherited by programs this
// one starts; on Windows a path's WTF-8 reaches the system as UTF-16. Errors
// are errno values. The caller owns every descriptor it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The standard streams' descriptors, the same on every system.
inline constexpr int StandardInputFd = 0;
inline constexpr int StandardOutputFd = 1;

// A descriptor for reading, or -1 with errno set.
int OpenForReading(const std::string& path);
// A descriptor of a file created or emptied for writing, or -1 with errno.
int CreateForWriting(const std::string& path);
// read, write and close of the C library, for any size.
long ReadSome(int fd, void* buffer, size_t size);
long WriteSome(int fd, const void* data, size_t size);
int CloseFile(int fd);

// Which file a name or a descriptor stands for: equal Dev and Ino are one
// file. Regular is false for folders, devices, pipes, links and failures.
struct TFileId {
    bool Found = false;
    bool Regular = false;
    uint64_t Dev = 0;
    uint64_t Ino = 0;
};
TFileId IdOfOpenFile(int fd);
// The file a path names; a link itself unless followLinks.
TFileId IdOfPath(const std::string& path, bool followLinks);
bool RemoveFile(const std::string& path);

// 0 when path names a folder (a link to one is followed), ENOTDIR when it
// names something else, else the errno value of why it cannot be reached; a
// path longer than the system takes at once is tried as the scan opens it.
int FolderStatus(const std::string& path);
// The full path of path, as the current folder makes it, without a
// trailing separator (a root keeps its own); path itself when it is full
// already or the current folder cannot be had. What a scan file names as the
// scanned folder, so that the file means the same wherever it is opened.
std::string AbsolutePath(const std::string& path);
