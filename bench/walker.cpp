// quorvix-walker: the yardstick of the benchmarks, the least a parallel scan
// must do: every folder listed with getdents64 and every entry stat'ed with
// statx on N threads, nothing built, links not followed, one file system.
// Prints the number of non-folder entries and the sum of their sizes.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TDirent64 {
    uint64_t Ino;
    int64_t Off;
    unsigned short Reclen;
    unsigned char Type;
    char Name[1]; // runs on to its NUL, within Reclen
};

class TWalk {
public:
    explicit TWalk(dev_t dev) : FDev(dev) {}

    void Push(std::vector<std::string>& folders) {
        if (folders.empty()) return;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FPending += folders.size();
            for (std::string& f : folders)
                FQueue.push_back(std::move(f));
        }
        folders.clear();
        FWake.notify_all();
    }

    void Run() {
        std::vector<char> buf(1 << 16);
        std::vector<std::string> found;
        uint64_t files = 0, bytes = 0;
        for (;;) {
            std::string path;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FWake.wait(lock, [this] { return !FQueue.empty() || FPending == 0; });
                if (FQueue.empty()) break;
                path = std::move(FQueue.front());
                FQueue.pop_front();
            }
            List(path, buf, found, files, bytes);
            Push(found); // before this folder stops counting as pending
            bool done;
            {
                std::lock_guard<std::mutex> lock(FLock);
                done = --FPending == 0;
            }
            if (done) FWake.notify_all();
        }
        FFiles += files;
        FBytes += bytes;
    }

    std::atomic<uint64_t> FFiles{0}, FBytes{0};

private:
    void List(const std::string& path, std::vector<char>& buf, std::vector<std::string>& found,
              uint64_t& files, uint64_t& bytes) const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const TDirent64*>(buf.data() + at);
                at += e->Reclen;
                if (e->Name[0] == '.' &&
                    (e->Name[1] == 0 || (e->Name[1] == '.' && e->Name[2] == 0)))
                    continue;
                struct statx st;
                if (::statx(fd, e->Name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_TYPE | STATX_SIZE, &st) != 0)
                    continue;
                if (S_ISDIR(st.stx_mode)) {
                    if (makedev(st.stx_dev_major, st.stx_dev_minor) == FDev)
                        found.push_back(path + "/" + e->Name);
                    continue;
                }
                ++files;
                bytes += st.stx_size;
            }
        }
        ::close(fd);
    }

    const dev_t FDev;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::string> FQueue;
    size_t FPending = 0;
};

} // namespace

int main(int argc, char** argv) {
    // One thread per CPU it may run on, as taskset leaves them.
    cpu_set_t set;
    int threads = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    const char* root = nullptr;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (root == nullptr && argv[i][0] != '-')
            root = argv[i];
        else
            bad = true;
    }
    struct stat st;
    if (bad || root == nullptr || threads < 1) {
        std::fputs("Usage: quorvix-walker DIR [--threads N]  (N: the CPUs, by default)\n", stderr);
        return 2;
    }
    if (::stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "quorvix-walker: not a folder: %s\n", root);
        return 2;
    }
    TWalk walk(st.st_dev);
    std::vector<std::string> first{root};
    walk.Push(first);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&walk] { walk.Run(); });
    for (std::thread& t : pool)
        t.join();
    std::printf("%llu files, %llu bytes\n", static_cast<unsigned long long>(walk.FFiles.load()),
                static_cast<unsigned long long>(walk.FBytes.load()));
    return 0;
}
