// quorvix-crafted: makes the trees built to defeat the record building, for
// the benchmarks:
//   --sort N      N sub-folders whose sizes (sparse files) make the folder
//                 sort's middle-pivot partition as bad as it can be, in the
//                 order the walk lists them;
//   --distinct N  N empty files with N different extensions in one folder.
#include "tests/core/SortAdversary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kUsage = "Usage: quorvix-crafted DIR (--sort N | --distinct N)\n"
                     "Makes DIR (which must not exist) with N sub-folders whose sizes defeat a\n"
                     "middle-pivot quicksort, or N files with N distinct extensions.\n";

void Fail(const std::string& what) {
    std::perror(("quorvix-crafted: " + what).c_str());
    std::exit(1);
}

void MakeFile(const std::string& path, long long size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) Fail(path);
    if (size > 0 && ftruncate(fd, size) != 0) Fail(path);
    close(fd);
}

void MakeSortTree(const std::string& root, int n) {
    for (int i = 0; i < n; ++i)
        if (mkdir((root + "/d" + std::to_string(i)).c_str(), 0755) != 0) Fail(root);
    // The folder records stand in listing order; the sizes follow it.
    std::vector<std::string> listed;
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr) Fail(root);
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') listed.emplace_back(e->d_name);
    closedir(dir);
    // Run against the plain middle-pivot quicksort, the adversary gives the
    // input that drives it to depth n.
    TSortAdversary adversary(n);
    adversary.SortWithoutLimit();
    const std::vector<int> values = adversary.Input();
    // Folders sort largest first, so a larger value is a smaller folder.
    for (int i = 0; i < n; ++i)
        MakeFile(root + "/" + listed[i] + "/f", 1 + static_cast<long long>(n - values[i]));
}

void MakeDistinctTree(const std::string& root, int n) {
    for (int i = 0; i < n; ++i)
        MakeFile(root + "/f" + std::to_string(i) + ".e" + std::to_string(i), 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "--sort") != 0 && std::strcmp(argv[2], "--distinct") != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int n = std::atoi(argv[3]);
    if (n < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string root = argv[1];
    if (mkdir(root.c_str(), 0755) != 0) Fail(root);
    if (std::strcmp(argv[2], "--sort") == 0)
        MakeSortTree(root, n);
    else
        MakeDistinctTree(root, n);
    return 0;
}
