// quorvix-gentree: makes a synthetic folder tree for the benchmarks, with
// sparse files (their size costs no disk). The regular shape spreads the
// files evenly over the folders with a fixed mix of extensions; the real
// shape follows what bench/tree-shape measured on /usr (skewed extensions,
// files and sub-folders per folder, varied names, symbolic links). The same
// arguments always give the same tree.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* kUsage =
    "Usage: quorvix-gentree DIR [--shape regular|real] [--folders N] [--files N] [--depth N]\n"
    "                       [--seed N]\n"
    "Makes DIR (which must not exist) with N folders (100000) below it, at most\n"
    "--depth levels deep (5), and N files (1000000) over them, sparse.\n"
    "regular: every folder has the same number of sub-folders and files, 19 extensions,\n"
    "         sizes from 0 to 64 MiB on a log scale.\n"
    "real:    shaped like /usr: 400 extensions of Zipf-like frequency, skewed files\n"
    "         and sub-folders per folder, names of 3 to 100 bytes, 4 % symbolic links,\n"
    "         sizes log-normal around 2 KiB.\n";

const char* kExtensions[] = {".txt",    ".jpg", ".JPG",          ".png",         ".so",
                             ".h",      ".cpp", ".log",          ".gz",          ".html",
                             ".json",   ".mp4", ".pdf",          ".o",           ".py",
                             ".tar.gz", "",     ".\xC3\xA4rger", ".\xC3\x84RGER"};
// Weights of the mix above, in the same order.
const int kWeights[] = {12, 10, 2, 8, 6, 10, 8, 6, 4, 5, 5, 1, 2, 8, 6, 1, 4, 1, 1};

// Folders by depth on /usr (levels 1 to 12, the deeper ones folded into 12).
const double kDepthProfile[] = {12, 269, 1468, 1322, 1782, 3120, 4091, 3062, 1170, 498, 188, 182};

// The most frequent extensions of /usr, most frequent first ("" for none);
// the rest of the 400 ranks are made up.
const char* kRealExtensions[] = {".gz",           ".py",   ".pyc",   "",         ".h",
                                 ".png",          ".inc",  ".yaml",  ".mo",      ".pas",
                                 ".pp",           ".rst",  ".json",  ".xml",     ".vim",
                                 ".so",           ".txt",  ".html",  ".c",       ".js",
                                 ".svg",          ".pm",   ".cpp",   ".hpp",     ".mk",
                                 ".pc",           ".conf", ".sh",    ".pl",      ".rb",
                                 ".go",           ".md",   ".1",     ".3",       ".css",
                                 ".ttf",          ".a",    ".jpg",   ".desktop", ".cmake",
                                 ".\xC3\xA4rger", ".tcl",  ".el",    ".xsl",     ".pod",
                                 ".def",          ".ps1",  ".typed", ".mod",     ".bin"};
constexpr int kRealExtensionCount = 400;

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

void MakeFile(const std::string& path, int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Die(path);
    if (size > 0 && ::ftruncate(fd, size) != 0) Die(path);
    ::close(fd);
}

void MakeRegular(const std::string& root, long folders, long files, long depth, long seed) {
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
        MakeFile(path, size);
        totalBytes += size;
    }
    std::printf("%s: %ld folders (branching %ld, depth %ld), %ld files, %lld bytes\n", root.c_str(),
                folders, branching, depth, files, static_cast<long long>(totalBytes));
}

// Draws from the raw generator only (its sequence is fixed by the standard),
// so a seed gives the same tree with any standard library.
class TDraw {
public:
    explicit TDraw(long seed) : FRng(static_cast<uint64_t>(seed)) {}
    double Uniform() { return static_cast<double>(FRng() >> 11) * 0x1.0p-53; }
    size_t Below(size_t n) { return static_cast<size_t>(Uniform() * static_cast<double>(n)); }
    double Normal() {
        const double u = 1.0 - Uniform(); // (0, 1]
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * Uniform());
    }
    double LogNormal(double median, double sigma) { return median * std::exp(sigma * Normal()); }
    // An index below the size of cum, picked with the weights whose running
    // sums cum holds.
    size_t Pick(const std::vector<double>& cum) {
        const double x = Uniform() * cum.back();
        const auto at =
            static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), x) - cum.begin());
        return at < cum.size() ? at : cum.size() - 1;
    }

private:
    std::mt19937_64 FRng;
};

std::vector<double> ZipfMandelbrot(size_t n, double q, double s) {
    std::vector<double> cum(n);
    double sum = 0;
    for (size_t r = 0; r < n; ++r)
        cum[r] = (sum += 1.0 / std::pow(static_cast<double>(r + 1) + q, s));
    return cum;
}

// A name of about the length drawn (bytes, ext included), unique among its
// siblings by the number it starts with.
std::string MakeName(TDraw& draw, char tag, size_t number, double median, double sigma, size_t lo,
                     size_t hi, const std::string& ext) {
    // No digits and no dot: the number and the extension stay apart.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz_-";
    std::string name(1, tag);
    name += std::to_string(number);
    const auto want = std::clamp(static_cast<size_t>(draw.LogNormal(median, sigma)), lo, hi);
    while (name.size() + ext.size() < want)
        name.push_back(kLetters[draw.Below(sizeof kLetters - 1)]);
    return name + ext;
}

void MakeReal(const std::string& root, long folders, long files, long depth, long seed) {
    TDraw draw(seed);

    // Folders level by level, as many on each level as /usr's profile
    // stretched over depth levels; each picks its parent on the level above
    // with a Zipf-like weight over a shuffled order, which leaves about 60 %
    // of the folders without sub-folders and gives a few folders hundreds.
    std::vector<double> profile(static_cast<size_t>(depth));
    constexpr int kLevels = sizeof kDepthProfile / sizeof kDepthProfile[0];
    for (long d = 0; d < depth; ++d) {
        const double at =
            depth == 1 ? 0
                       : static_cast<double>(d) * (kLevels - 1) / static_cast<double>(depth - 1);
        const auto k = static_cast<int>(at);
        const double f = at - k;
        profile[static_cast<size_t>(d)] =
            kDepthProfile[k] * (1 - f) + (k + 1 < kLevels ? kDepthProfile[k + 1] * f : 0);
    }
    const double profileSum = std::accumulate(profile.begin(), profile.end(), 0.0);
    std::vector<std::string> paths{root};
    std::vector<size_t> children{0};
    std::vector<size_t> above{0};
    long made = 0;
    for (long d = 0; d < depth && made < folders; ++d) {
        long here = d + 1 == depth
                        ? folders - made
                        : std::max(1L, std::lround(static_cast<double>(folders) *
                                                   profile[static_cast<size_t>(d)] / profileSum));
        here = std::min(here, folders - made);
        for (size_t i = above.size(); i > 1; --i)
            std::swap(above[i - 1], above[draw.Below(i)]);
        const std::vector<double> cum = ZipfMandelbrot(above.size(), 2.0, 0.8);
        std::vector<size_t> level;
        for (long i = 0; i < here; ++i) {
            const size_t parent = above[draw.Pick(cum)];
            const std::string path =
                paths[parent] + "/" + MakeName(draw, 'd', children[parent]++, 9, 0.45, 2, 60, "");
            if (::mkdir(path.c_str(), 0755) != 0) Die(path);
            level.push_back(paths.size());
            paths.push_back(path);
            children.push_back(0);
        }
        made += here;
        above = std::move(level);
    }

    // Files per folder log-normal (median 3, 10 % of folders empty, a long
    // tail of folders with thousands), scaled to the count asked for.
    std::vector<double> weight(paths.size());
    for (double& w : weight)
        w = draw.LogNormal(1, 1.45) * (draw.Uniform() < 0.001 ? 40 : 1);
    const double weightSum = std::accumulate(weight.begin(), weight.end(), 0.0);
    std::vector<long> perFolder(paths.size());
    long dealt = 0;
    for (size_t i = 0; i < paths.size(); ++i)
        dealt += perFolder[i] =
            static_cast<long>(weight[i] * static_cast<double>(files) / weightSum + draw.Uniform());
    for (; dealt < files; ++dealt)
        ++perFolder[draw.Below(paths.size())];
    for (; dealt > files; --dealt) {
        size_t i = draw.Below(paths.size());
        while (perFolder[i] == 0)
            i = (i + 1) % paths.size();
        --perFolder[i];
    }

    // Extensions of Zipf-Mandelbrot frequency (fitted to /usr: the top one
    // 18 % of files, the top 10 76 %, the top 100 99 %); a few spelt in upper
    // case.
    std::vector<std::string> exts(std::begin(kRealExtensions), std::end(kRealExtensions));
    while (exts.size() < kRealExtensionCount) {
        std::string e = ".";
        const size_t len = 1 + draw.Below(5);
        for (size_t k = 0; k < len; ++k)
            e.push_back(static_cast<char>('a' + draw.Below(26)));
        if (std::find(exts.begin(), exts.end(), e) == exts.end()) exts.push_back(e);
    }
    const std::vector<double> extCum = ZipfMandelbrot(exts.size(), 7.0, 2.65);

    int64_t totalBytes = 0;
    long links = 0;
    for (size_t f = 0; f < paths.size(); ++f) {
        std::string last;
        for (long j = 0; j < perFolder[f]; ++j) {
            std::string ext = exts[draw.Pick(extCum)];
            if (draw.Uniform() < 0.02)
                for (char& c : ext)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            const std::string name =
                MakeName(draw, 'f', static_cast<size_t>(j), 15, 0.65, 4, 100, ext);
            const std::string path = paths[f] + "/" + name;
            if (draw.Uniform() < 0.04) {
                // Most point at a sibling, as the links of libraries do.
                if (::symlink(last.empty() ? "no-such-target" : last.c_str(), path.c_str()) != 0)
                    Die(path);
                ++links;
                continue;
            }
            const auto size = static_cast<int64_t>(std::min(draw.LogNormal(2237, 2.0), 0x1.0p36));
            MakeFile(path, size);
            totalBytes += size;
            last = name;
        }
    }
    std::printf("%s: %zu folders (depth %ld), %ld files (%ld symbolic links), %zu extensions, "
                "%lld bytes\n",
                root.c_str(), paths.size() - 1, depth, files, links, exts.size(),
                static_cast<long long>(totalBytes));
}

} // namespace

int main(int argc, char** argv) {
    std::string root;
    std::string shape = "regular";
    long folders = 100000, files = 1000000, depth = 5, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--shape" && hasValue) {
            shape = argv[++i];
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
    if (root.empty() || depth < 1 || (shape != "regular" && shape != "real")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (::mkdir(root.c_str(), 0755) != 0) Die(root);
    if (shape == "real")
        MakeReal(root, folders, files, depth, seed);
    else
        MakeRegular(root, folders, files, depth, seed);
    return 0;
}
