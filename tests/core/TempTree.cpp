#include "TempTree.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + std::to_string(errno));
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR) {
        ::chmod(path, 0700);
        return ::rmdir(path) == 0 ? 0 : 0;
    }
    ::unlink(path);
    return 0;
}

int ChmodOpen(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) ::chmod(path, 0700);
    (void)st;
    return 0;
}

bool GetCaps(__user_cap_data_struct data[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct data[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

constexpr unsigned kReadCaps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

TempTree::TempTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvix-test-XXXXXX";
    Check(::mkdtemp(templ.data()) != nullptr, "mkdtemp");
    FRoot = templ;
}

TempTree::~TempTree() {
    for (auto it = FMounts.rbegin(); it != FMounts.rend(); ++it)
        ::umount2(it->c_str(), MNT_DETACH);
    // Folders a test made unreadable must open again before they can go.
    ::nftw(FRoot.c_str(), ChmodOpen, 64, FTW_PHYS);
    ::nftw(FRoot.c_str(), RemoveEntry, 64, FTW_DEPTH | FTW_PHYS);
}

void TempTree::Dir(const std::string& rel) {
    Check(::mkdir(Path(rel).c_str(), 0755) == 0, "mkdir " + rel);
}

void TempTree::File(const std::string& rel, int64_t size) {
    const int fd = ::open(Path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "create " + rel);
    Check(::ftruncate(fd, size) == 0, "truncate " + rel);
    ::close(fd);
}

void TempTree::Link(const std::string& target, const std::string& rel) {
    Check(::symlink(target.c_str(), Path(rel).c_str()) == 0, "symlink " + rel);
}

void TempTree::Fifo(const std::string& rel) {
    Check(::mkfifo(Path(rel).c_str(), 0644) == 0, "mkfifo " + rel);
}

bool TempTree::MountTmpfs(const std::string& rel, const std::string& size) {
    const std::string options = "size=" + size;
    if (::mount("quorvix-test", Path(rel).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    FMounts.push_back(Path(rel));
    return true;
}

bool TempTree::BindMount(const std::string& from, const std::string& rel) {
    if (::mount(from.c_str(), Path(rel).c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    FMounts.push_back(Path(rel));
    return true;
}

WithoutReadOverride::WithoutReadOverride() {
    __user_cap_data_struct data[2]{};
    if (!GetCaps(data) || (data[0].effective & kReadCaps) == 0) return;
    data[0].effective &= ~kReadCaps;
    FDropped = SetCaps(data);
}

WithoutReadOverride::~WithoutReadOverride() {
    if (!FDropped) return;
    __user_cap_data_struct data[2]{};
    if (!GetCaps(data)) return;
    data[0].effective |= kReadCaps & data[0].permitted;
    SetCaps(data);
}

std::string AsNobody(const TempTree& tree, const std::function<std::string()>& fn) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return "no user nobody";
    if (::chmod(tree.Root().c_str(), 0755) != 0) return "cannot open the tree's root";
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(out[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            result = "cannot become nobody";
        else
            result = fn();
        const char* p = result.data();
        size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(out[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        result.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child did not end normally: " + result;
    return result;
}
