// quorvix-gentree: makes a synthetic folder tree for the benchmarks. Files
// are sparse (their size costs no disk) and spread evenly over the folders;
// extensions follow a fixed mix, upper-case variants and files without one
// included. The same arguments always give the same tree.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* kUsage = "Usage: quorvix-gentree DIR [--folders N] [--files N] [--depth N] [--seed N]\n"
                     "Makes DIR (which must not exist) with N folders (100000) below it, at most\n"
                     "--depth levels deep (5), and N files (1000000) spread over them, sparse,\n"
                     "with sizes from 0 to 64 MiB on a log scale.\n";

const char* kExtensions[] = {".txt",    ".jpg", ".JPG",          ".png",         ".so",
                             ".h",      ".cpp", ".log",          ".gz",          ".html",
                             ".json",   ".mp4", ".pdf",          ".o",           ".py",
                             ".tar.gz", "",     ".\xC3\xA4rger", ".\xC3\x84RGER"};
// Weights of the mix above, in the same order.
const int kWeights[] = {12, 10, 2, 8, 6, 10, 8, 6, 4, 5, 5, 1, 2, 8, 6, 1, 4, 1, 1};

long ParseCount(const char* s) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < 0) {
        std::fprintf(stderr, "quorvix-gentree: not a count: %s\n", s);
        std::exit(2);
    }
    return v;
}

void Die(const std::string& what) {
    std::fprintf(stderr, "quorvix-gentree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    std::string root;
    long folders = 100000, files = 1000000, depth = 5, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--folders" && hasValue) {
            folders = ParseCount(argv[++i]);
        } else if (a == "--files" && hasValue) {
            files = ParseCount(argv[++i]);
        } else if (a == "--depth" && hasValue) {
            depth = ParseCount(argv[++i]);
        } else if (a == "--seed" && hasValue) {
            seed = ParseCount(argv[++i]);
        } else if (root.empty() && a[0] != '-') {
            root = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (root.empty() || depth < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (::mkdir(root.c_str(), 0755) != 0) Die(root);

    // The smallest branching whose levels 1..depth hold every folder; folder
    // i (1-based; 0 is the root) hangs below folder (i - 1) / branching.
    long branching = 1;
    for (;; ++branching) {
        double total = 0, level = 1;
        for (long d = 0; d < depth; ++d)
            total += (level *= static_cast<double>(branching));
        if (total >= static_cast<double>(folders) || branching > folders) break;
    }
    std::vector<std::string> paths(static_cast<size_t>(folders) + 1);
    paths[0] = root;
    for (long i = 1; i <= folders; ++i) {
        paths[i] = paths[(i - 1) / branching] + "/d" + std::to_string(i);
        if (::mkdir(paths[i].c_str(), 0755) != 0) Die(paths[i]);
    }

    std::mt19937_64 rng(static_cast<uint64_t>(seed));
    std::discrete_distribution<int> pickExt(std::begin(kWeights), std::end(kWeights));
    std::uniform_real_distribution<double> logSize(0.0, std::log(64.0 * 1024 * 1024));
    int64_t totalBytes = 0;
    for (long j = 0; j < files; ++j) {
        const std::string& dir = paths[static_cast<size_t>(j % (folders + 1))];
        const std::string path = dir + "/f" + std::to_string(j) + kExtensions[pickExt(rng)];
        const auto size = static_cast<int64_t>(std::exp(logSize(rng))) - 1;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) Die(path);
        if (size > 0 && ::ftruncate(fd, size) != 0) Die(path);
        ::close(fd);
        totalBytes += size;
    }
    std::printf("%s: %ld folders (branching %ld, depth %ld), %ld files, %lld bytes\n", root.c_str(),
                folders, branching, depth, files, static_cast<long long>(totalBytes));
    return 0;
}
