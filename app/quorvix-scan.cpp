// quorvix-scan: the scan engine's report for a terminal, a script or a
// benchmark. Runs the same walk as the window and prints the total, the
// folders largest first and the extension table of the whole scan.
#include "app/ScanReport.h"
#include "scan/FolderAndExtInfo.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUORVIX_VERSION
#define QUORVIX_VERSION "0"
#endif

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnSigInt(int) {
    interrupted = 1;
}

const char* kUsage = "Usage: quorvix-scan [--top N | --all] [--json] [FOLDER]\n"
                     "Scans FOLDER (the current folder by default) and prints its total size,\n"
                     "the folders below it largest first and the statistics by extension.\n"
                     "\n"
                     "  --top N     print the N largest folders (20 by default)\n"
                     "  --all       print every folder\n"
                     "  --json      write the whole result as one JSON object\n"
                     "  --help      show this help\n"
                     "  --version   show the version\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "quorvix-scan: %s\n", message.c_str());
    return 2;
}

// Progress on a terminal, a few times a second at most.
class TerminalProgress {
public:
    explicit TerminalProgress(bool enabled) : FEnabled(enabled) {}

    void Folder(const TFolderAndExtInfo& info, std::string_view path) {
        ++FFolders;
        if (!FEnabled) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - FLast < std::chrono::milliseconds(200)) return;
        FLast = now;
        std::string shown(path.substr(path.size() > 60 ? path.size() - 60 : 0));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 32) c = '?';
        // The walk is suspended in this call, so its records hold still.
        long long files = 0;
        for (int32_t i = 0; i < info.Extensions.Count(); ++i)
            files += info.Extensions.Items[i].FileCount;
        std::fprintf(stderr, "\r\033[K%lld folders  %lld files  %s", FFolders, files,
                     shown.c_str());
        FShown = true;
    }
    void Done() {
        if (FShown) std::fprintf(stderr, "\r\033[K");
    }

private:
    bool FEnabled;
    bool FShown = false;
    long long FFolders = 0;
    std::chrono::steady_clock::time_point FLast{};
};

} // namespace

int main(int argc, char** argv) {
    TReportOptions options;
    std::string folder;
    int threads = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("quorvix-scan %s\n", QUORVIX_VERSION);
            return 0;
        } else if (arg == "--json") {
            options.Json = true;
        } else if (arg == "--all") {
            options.Top = -1;
        } else if (arg == "--top") {
            if (i + 1 >= argc) return Fail("--top needs a number");
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n < 0) return Fail("--top needs a number");
            options.Top = n;
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (arg == "--") {
            if (i + 1 < argc) folder = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Fail("unknown option " + arg + " (see --help)");
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return Fail("only one folder can be scanned");
        }
    }
    if (folder.empty()) folder = ".";

    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return Fail(folder + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(folder + ": not a folder");

    std::signal(SIGINT, OnSigInt);
    TerminalProgress progress(::isatty(STDERR_FILENO) != 0);
    TFolderAndExtInfo info;
    info.Threads = threads;
    info.OnProgress = [&](TFolderAndExtInfo& sender, std::string_view path, bool& stop) {
        progress.Folder(sender, path);
        if (interrupted) stop = true;
    };
    const bool complete = info.Scan(folder);
    progress.Done();
    if (!complete) {
        std::fputs("[interrupted]\n", stderr);
        return 130;
    }
    WriteReport(stdout, info, options);
    const int status = std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
    // Freeing millions of records one by one would only delay the exit.
    std::_Exit(status);
}
