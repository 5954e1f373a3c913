// quorvix-bench-scanfile: writes and reads a scan file of N entries (1,000,000
// by default: 1,000 files in each of 1,000 folders, three levels deep), plain,
// gzip and zstd, and prints the time and the peak resident memory of each
// step, each measured in a child process of its own. With --tree DIR it also
// times a live scan of DIR on one thread, and the reading of a scan file of
// DIR written by a walk, side by side.
//   quorvix-bench-scanfile [--entries N] [--tree DIR] [--dir TMP]
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileOutput.h"
#include "scanfile/ScanFileReader.h"
#include "scanfile/ScanFileWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct TResult {
    double Seconds = 0;
    long PeakKiB = 0;
    bool Ok = false;
};

// Runs step in a child so that its peak memory is its own.
TResult Measure(const std::function<bool()>& step) {
    TResult result;
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = step();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ssize_t put = ::write(pipeFd[1], &seconds, sizeof seconds);
        ::_exit(ok && put == sizeof seconds ? 0 : 1);
    }
    ::close(pipeFd[1]);
    const ssize_t got = ::read(pipeFd[0], &result.Seconds, sizeof result.Seconds);
    ::close(pipeFd[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    result.PeakKiB = usage.ru_maxrss;
    result.Ok = got == sizeof result.Seconds && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void Print(const char* what, const std::string& file, const TResult& r) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    std::printf("%-34s %8.3f s %9ld KiB peak %11lld bytes%s\n", what, r.Seconds, r.PeakKiB,
                static_cast<long long>(st.st_size), r.Ok ? "" : "  FAILED");
}

bool WriteSynthetic(const std::string& path, long entries) {
    TScanFileOutput output;
    if (!output.Open(path)) return false;
    TScanFileWriter writer(output);
    TScanFileItem root;
    root.Flags = sfDir;
    root.Dev = 2049;
    writer.Begin("/bench/root", root);
    const long perFolder = 1000;
    const long folders = (entries + perFolder - 1) / perFolder;
    const long top = 10, middle = (folders + top - 1) / top;
    std::string name;
    long made = 0;
    auto dir = [&](const std::string& n) {
        TScanFileItem item;
        item.Name = n;
        item.Flags = sfDir;
        item.Dev = 2049;
        writer.Entry(item);
    };
    for (long i = 0; i < top; ++i) dir("top-" + std::to_string(i));
    for (long i = 0; i < top; ++i) {
        writer.Enter();
        for (long j = 0; j < middle; ++j) dir("folder-" + std::to_string(j));
        for (long j = 0; j < middle; ++j) {
            writer.Enter();
            for (long k = 0; k < perFolder && made < entries; ++k, ++made) {
                name = "file-" + std::to_string(k) + (k % 3 ? ".txt" : ".jpg");
                TScanFileItem item;
                item.Name = name;
                item.Size = (made * 7919) % 100000000;
                item.DiskSize = (item.Size + 4095) / 4096 * 4096;
                item.Dev = 2049;
                item.Ino = static_cast<uint64_t>(made) + 100;
                item.NLink = 1;
                writer.Entry(item);
            }
            writer.Leave();
        }
        writer.Leave();
    }
    writer.Leave();
    if (!writer.Finish()) {
        std::fprintf(stderr, "%s\n", writer.Error().c_str());
        return false;
    }
    return true;
}

bool Read(const std::string& path) {
    TScanFileTree tree;
    TScanFileError error;
    if (!ReadScanFile(path, tree, error)) {
        std::fprintf(stderr, "%s\n", error.Text().c_str());
        return false;
    }
    return !tree.Entries.empty();
}

// A plain walk of a real folder that writes the scan file, one level open at a time.
void WalkInto(int fd, uint64_t dev, TScanFileWriter& writer) {
    DIR* d = ::fdopendir(::dup(fd));
    if (!d) return;
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        TScanFileItem item;
        item.Name = e->d_name;
        item.Dev = st.st_dev;
        item.Ino = st.st_ino;
        item.NLink = static_cast<uint32_t>(st.st_nlink);
        if (S_ISDIR(st.st_mode) && st.st_dev == dev) {
            item.Flags = sfDir;
            folders.emplace_back(e->d_name);
        } else if (S_ISLNK(st.st_mode)) {
            item.Flags = sfNotReg;
        } else if (S_ISREG(st.st_mode)) {
            item.Size = st.st_size;
            item.DiskSize = st.st_blocks * 512;
        }
        writer.Entry(item);
    }
    ::closedir(d);
    for (const std::string& f : folders) {
        const int child = ::openat(fd, f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        writer.Enter(child < 0);
        if (child >= 0) {
            WalkInto(child, dev, writer);
            ::close(child);
        }
        writer.Leave();
    }
}

bool WriteWalk(const std::string& tree, const std::string& path) {
    TScanFileOutput output;
    if (!output.Open(path)) return false;
    TScanFileWriter writer(output);
    const int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    struct stat st {};
    ::fstat(fd, &st);
    TScanFileItem root;
    root.Flags = sfDir;
    root.Dev = st.st_dev;
    writer.Begin(tree, root);
    WalkInto(fd, st.st_dev, writer);
    ::close(fd);
    writer.Leave();
    return writer.Finish();
}

} // namespace

int main(int argc, char** argv) {
    long entries = 1000000;
    std::string tree;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--entries") entries = std::atol(argv[i + 1]);
        else if (option == "--tree") tree = argv[i + 1];
        else if (option == "--dir") dir = argv[i + 1];
    }
    std::printf("%ld entries, %ld cores\n", entries, sysconf(_SC_NPROCESSORS_ONLN));
    int failures = 0;
    for (const char* suffix : {".json", ".json.zst", ".json.gz"}) {
        const std::string file = dir + "/quorvix-bench-scanfile" + suffix;
        const TResult written = Measure([&] { return WriteSynthetic(file, entries); });
        Print((std::string("write ") + suffix).c_str(), file, written);
        const TResult read = Measure([&] { return Read(file); });
        Print((std::string("read ") + suffix).c_str(), file, read);
        failures += !written.Ok + !read.Ok;
        ::unlink(file.c_str());
    }
    if (!tree.empty()) {
        // Alternating runs, so that both see the same cache and machine load.
        const std::string file = dir + "/quorvix-bench-walk.json";
        for (int run = 0; run < 3; ++run) {
            const TResult live = Measure([&] {
                TFolderAndExtInfo engine;
                engine.Threads = 1;
                return engine.Scan(tree);
            });
            Print("live scan, 1 thread", tree, live);
            const TResult walked = Measure([&] { return WriteWalk(tree, file); });
            Print("plain walk writing the file", file, walked);
            const TResult read = Measure([&] { return Read(file); });
            Print("read that file", file, read);
            failures += !live.Ok + !walked.Ok + !read.Ok;
        }
        ::unlink(file.c_str());
    }
    return failures == 0 ? 0 : 1;
}
