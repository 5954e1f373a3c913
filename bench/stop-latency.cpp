// quorvix-stop-latency: how long a scan takes to end once its poll asks it to
// stop inside one large folder, as Ctrl-C in quorvix-scan or Stop in the
// window would. Makes DIR/wide with N empty files when it is missing.
//   quorvix-stop-latency DIR [N] [--after MS]
#include "platform/FolderReadAhead.h"
#include "scan/FolderAndExtInfo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: quorvix-stop-latency DIR [N] [--after MS]\n", stderr);
        return 2;
    }
    const std::string wide = std::string(argv[1]) + "/wide";
    long files = 300000;
    long afterMs = 100;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--after") == 0 && i + 1 < argc)
            afterMs = std::atol(argv[++i]);
        else
            files = std::atol(argv[i]);
    }
    struct stat st;
    if (::stat(wide.c_str(), &st) != 0) {
        ::mkdir(argv[1], 0755);
        if (::mkdir(wide.c_str(), 0755) != 0) {
            std::perror(wide.c_str());
            return 1;
        }
        const int dir = ::open(wide.c_str(), O_RDONLY | O_DIRECTORY);
        for (long i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i) + ".dat";
            const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) ::close(fd);
        }
        ::close(dir);
    }
    for (const int threads : {1, TFolderReadAhead::DefaultThreads()}) {
        TFolderAndExtInfo info;
        info.Threads = threads;
        const Clock::time_point start = Clock::now();
        Clock::time_point asked{};
        info.OnPoll = [&](TFolderAndExtInfo&, bool& stop) {
            if (asked == Clock::time_point{} &&
                Clock::now() - start >= std::chrono::milliseconds(afterMs)) {
                asked = Clock::now();
                stop = true;
            }
        };
        const bool complete = info.Scan(wide);
        const Clock::time_point end = Clock::now();
        if (complete || asked == Clock::time_point{})
            std::printf("threads %2d: the scan ended after %.1f ms, before the stop request\n",
                        threads, Ms(end - start));
        else
            std::printf("threads %2d: stop asked after %.1f ms, scan ended %.1f ms later\n",
                        threads, Ms(asked - start), Ms(end - asked));
    }
    return 0;
}
