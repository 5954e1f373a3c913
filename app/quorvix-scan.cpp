// quorvix-scan: the scan engine's report for a terminal, a script or a
// benchmark. Runs the same walk as the window and prints the total, the
// folders largest first and the extension table of the whole scan.
//
// With -o it also writes the scan as a scan file while it walks; with -f it
// reports on a scan file instead of a folder, with the same walk over the
// file's tree.
//
// Exit status, as du gives it: 0 when every folder was read, 1 when some
// could not be (each named on stderr, the report still written), on a write
// error and when memory runs out, 2 for bad arguments and for a folder or
// scan file that cannot be read at all, 128 + the signal's number after
// Ctrl-C (130), SIGTERM (143) or SIGHUP (129).
#include "app/OptionParser.h"
#include "app/ScanReport.h"
#include "app/StoreCommands.h"
#include "platform/FileAccess.h"
#include "platform/Terminal.h"
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileOutput.h"
#include "scanfile/ScanFileRecorder.h"
#include "scanfile/ScanFileScan.h"
#include "scanfile/ScanFileStreamSearch.h"
#include "util/ProgressPacer.h"
#include "util/UVerInfo.h"

#include <cerrno>
#include <chrono>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifndef QUORVIX_VERSION
#define QUORVIX_VERSION "0"
#endif

namespace {

// The signal that ends the scan, or 0.
// The handler may run on any of the program's threads (a reader, the scan
// file's writer): a lock-free atomic is safe there and seen by all.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    int none = 0;
    interrupted.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

const char* kUsage =
    "Usage: quorvix-scan [OPTION]... [FOLDER]\n"
    "  or:  quorvix-scan [OPTION]... -f FILE\n"
    "Scans FOLDER (the current folder when none is given) and prints its total\n"
    "size, the folders below it largest first and the statistics by extension.\n"
    "Sizes are apparent sizes in bytes, or with --disk-usage the bytes allocated on\n"
    "disk; a file with several hard links counts once.\n"
    "\n"
    "  -o, --output=FILE  also write the scan to FILE in ncdu's export format\n"
    "                     (gzip or zstd compressed when FILE ends in .gz or .zst;\n"
    "                     - for standard output, which then holds only the scan)\n"
    "  -f, --file=FILE    report on the scan in FILE (- for standard input)\n"
    "                     instead of scanning a folder\n"
    "  -n, --top=N        print the N largest folders (20 by default)\n"
    "  -a, --all          print every folder\n"
    "      --json         write the whole result as one JSON object (every folder)\n"
    "  -l, --count-links  count a file with several hard links at every name\n"
    "      --disk-usage   count the bytes allocated on disk, as du does, in place\n"
    "                     of the apparent sizes\n"
    "  -j, --threads=N    read folders ahead on N threads (1: no extra thread)\n"
    "      --no-progress  show no progress on the terminal\n"
    "  -h, --help         show this help and exit\n"
    "  -v, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 if every folder was read, 1 if some could not be read or the\n"
    "output could not be written, 2 for bad arguments or a folder or scan file\n"
    "that cannot be read, 130 when interrupted (143 on SIGTERM, 129 on SIGHUP).\n";

constexpr int kMaxThreads = 1024;

int BadUsage(const std::string& message) {
    std::fprintf(stderr, "quorvix-scan: %s\nTry 'quorvix-scan --help' for more information.\n",
                 message.c_str());
    return 2;
}

// Flushes stdout; on a failure says why once and turns the status into 1.
int FinishOutput(int status, bool stdoutClosed) {
    int error = 0;
    if (stdoutClosed)
        error = EBADF;
    else if (std::fflush(stdout) != 0 || std::ferror(stdout))
        error = errno != 0 ? errno : EIO;
    if (error == 0) return status;
    std::fprintf(stderr, "quorvix-scan: write error: %s\n", std::strerror(error));
    return 1;
}

bool ParseCount(const char* text, long low, long high, long& value) {
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || n < low || n > high) return false;
    value = n;
    return true;
}

bool ProgressWanted(bool optedOut) {
    if (optedOut || !IsTerminal(2)) return false;
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Progress on a terminal, a few times a second at most.
class TerminalProgress {
public:
    explicit TerminalProgress(bool enabled) : FEnabled(enabled) {}

    void Folder(const TFolderAndExtInfo& info, std::string_view path) {
        ++FFolders;
        if (!FEnabled || !FPacer.Due()) return;
        const std::string shown =
            TerminalText(path.substr(path.size() > 60 ? path.size() - 60 : 0));
        // The walk is suspended in this call, so its records hold still.
        long long files = 0;
        for (int32_t i = 0; i < info.Extensions.Count(); ++i)
            files += info.Extensions.Items[i].FileCount;
        std::fprintf(stderr, "\r\033[K%lld folders  %lld files  %s", FFolders, files,
                     shown.c_str());
        FShown = true;
    }
    void Done() {
        if (FShown) std::fputs("\r\033[K", stderr);
        FShown = false;
    }

private:
    bool FEnabled;
    bool FShown = false;
    long long FFolders = 0;
    TProgressPacer FPacer{std::chrono::milliseconds(200)};
};

enum TOptionId {
    OptOutput,
    OptFile,
    OptTop,
    OptAll,
    OptJson,
    OptCountLinks,
    OptDiskUsage,
    OptThreads,
    OptNoProgress,
    OptHelp,
    OptVersion,
};

constexpr TOptionSpec kOptions[] = {
    {"output", 'o', true, OptOutput},
    {"file", 'f', true, OptFile},
    {"top", 'n', true, OptTop},
    {"all", 'a', false, OptAll},
    {"json", 0, false, OptJson},
    {"count-links", 'l', false, OptCountLinks},
    {"disk-usage", 0, false, OptDiskUsage},
    {"threads", 'j', true, OptThreads},
    {"no-progress", 0, false, OptNoProgress},
    {"help", 'h', false, OptHelp},
    {"version", 'v', false, OptVersion},
};

int Run(int argc, char** argv, bool stdoutClosed) {
    TReportOptions options;
    bool topGiven = false, noProgress = false, countLinks = false, diskUsage = false;
    long threads = 0;
    std::string outputFile, scanFile;
    bool outputGiven = false, scanFileGiven = false;
    std::vector<std::string> operands;
    TStoreCommands store(interrupted);
    const std::vector<TOptionSpec> allOptions = WithStoreOptions(kOptions);
    TOptionParser parser(allOptions, argc, argv);
    for (TOptionParser::TResult r; (r = parser.Next()) != TOptionParser::orEnd;) {
        if (r == TOptionParser::orError) return BadUsage(TerminalText(parser.Error()));
        if (r == TOptionParser::orOperand) {
            operands.push_back(parser.Value());
            continue;
        }
        const std::string& value = parser.Value();
        switch (parser.Id()) {
        case OptTop:
            if (!ParseCount(value.c_str(), 0, 0x7fffffff, options.Top))
                return BadUsage("invalid number of folders: '" + TerminalText(value) + "'");
            topGiven = true;
            break;
        case OptAll:
            options.Top = -1;
            topGiven = false;
            break;
        case OptOutput:
            outputFile = value;
            outputGiven = true;
            break;
        case OptFile:
            scanFile = value;
            scanFileGiven = true;
            break;
        case OptJson:
            options.Json = true;
            break;
        case OptCountLinks:
            countLinks = true;
            break;
        case OptDiskUsage:
            diskUsage = true;
            break;
        case OptThreads:
            if (!ParseCount(value.c_str(), 1, kMaxThreads, threads))
                return BadUsage("invalid number of threads: '" + TerminalText(value) + "' (1 to " +
                                std::to_string(kMaxThreads) + ")");
            break;
        case OptNoProgress:
            noProgress = true;
            break;
        case OptHelp:
            std::fputs(kUsage, stdout);
            std::fputs(kStoreUsage, stdout);
            return FinishOutput(0, stdoutClosed);
        case OptVersion: {
            // The program's own version data, which the build puts in it.
            const std::string version = GetExeFileVersion();
            std::printf("quorvix-scan %s\n", version.empty() ? QUORVIX_VERSION : version.c_str());
            return FinishOutput(0, stdoutClosed);
        }
        default:
            if (std::string error; store.Take(parser, error) && !error.empty()) return BadUsage(error);
        }
    }
    if (options.Json && topGiven)
        return BadUsage("--top applies to the text report; --json always writes every folder");
    if (operands.size() > 1)
        return BadUsage("only one folder can be scanned (extra operand '" +
                        TerminalText(operands[1]) + "')");
    if (scanFileGiven && !operands.empty())
        return BadUsage("a scan file and a folder cannot both be given");
    if (scanFileGiven && outputGiven)
        return BadUsage("--output writes the scan of a folder; it cannot be used with --file");
    if ((scanFileGiven && scanFile.empty()) || (outputGiven && outputFile.empty()))
        return BadUsage("the file name is empty");
    if (const std::string e = store.Check(operands.size(), scanFileGiven, outputGiven && outputFile == "-");
        !e.empty())
        return BadUsage(e);
    if (store.RunsInsteadOfScan()) return FinishOutput(store.Run(operands, options), stdoutClosed);
    const std::string folder = operands.empty() ? "." : operands[0];

    // The file is read as the walk goes: only what comes before its tree now.
    TScanFileStream stream;
    if (scanFileGiven) {
        if (!stream.Open(scanFile)) {
            std::fprintf(stderr, "quorvix-scan: %s\n", TerminalText(stream.Error().Text()).c_str());
            return 2;
        }
    } else if (const int error = FolderStatus(folder)) {
        std::fprintf(stderr, "quorvix-scan: cannot scan '%s': %s\n", TerminalText(folder).c_str(),
                     error == ENOTDIR ? "not a folder" : std::strerror(error));
        return 2;
    }

    // Ctrl-C, a kill and a closed terminal end the scan alike, so that no
    // partial scan file is left. A script's background job inherits SIGINT
    // ignored, and nohup SIGHUP: they stay so.
    CatchInterrupt(OnStopSignal);

    // The scan file is written as the walk reads; a stopped or failed walk
    // removes it (or leaves standard output without the closing bracket).
    TScanFileOutput output;
    std::unique_ptr<TScanFileRecorder> recorder;
    const bool outputToStdout = outputGiven && outputFile == "-";
    if (outputGiven) {
        const bool opened = !(stdoutClosed && outputToStdout) && output.Open(outputFile);
        if (!opened) {
            // The output's errors name the file.
            const std::string why = stdoutClosed && outputToStdout
                                        ? std::string("standard output: ") + std::strerror(EBADF)
                                        : output.Error();
            std::fprintf(stderr, "quorvix-scan: %s\n", TerminalText(why).c_str());
            return 2;
        }
        recorder = std::make_unique<TScanFileRecorder>(output, AbsolutePath(folder));
    }

    TerminalProgress progress(ProgressWanted(noProgress));
    TFolderAndExtInfo info;
    info.Threads = static_cast<int>(threads);
    info.CountLinks = countLinks;
    info.DiskUsage = diskUsage;
    info.Observer = recorder.get();
    if (store.Storing())
        if (const int status = store.BeforeScan(AbsolutePath(folder), info)) return status;
    info.OnProgress = [&](TFolderAndExtInfo& sender, std::string_view path, bool& stop) {
        progress.Folder(sender, path);
        // A file that cannot be written is no reason to go on reading.
        if (interrupted || (recorder && recorder->Failed()) || store.Failed()) stop = true;
    };
    info.OnPoll = [&store](TFolderAndExtInfo&, bool& stop) {
        if (interrupted || store.Failed()) stop = true;
    };
    bool complete = false;
    try {
        complete = scanFileGiven ? ScanFromFile(info, stream) : info.Scan(folder);
    } catch (const std::bad_alloc&) {
        progress.Done();
        if (recorder) recorder->Cancel();
        throw;
    }
    progress.Done();
    if (scanFileGiven && stream.Failed()) {
        std::fprintf(stderr, "quorvix-scan: %s\n", TerminalText(stream.Error().Text()).c_str());
        return 2;
    }
    if (const int failed = store.Storing() && !interrupted ? store.AfterWalk() : 0) {
        if (recorder) recorder->Cancel();
        return failed;
    }
    if (recorder && (!complete || !recorder->Finish())) {
        recorder->Cancel();
        // Only a failed write stops the walk short of Ctrl-C.
        if (!interrupted) {
            std::fprintf(stderr, "quorvix-scan: %s\n", TerminalText(recorder->Error()).c_str());
            return 1;
        }
    }
    if (!complete) {
        std::fputs("[interrupted]\n", stderr);
        return 128 + (interrupted != 0 ? interrupted.load() : SIGINT);
    }
    if (diskUsage && scanFileGiven && stream.MissingDiskSizes())
        std::fprintf(stderr,
                     "quorvix-scan: '%s' gives no disk use (\"dsize\") for some files; their "
                     "apparent size is counted\n",
                     TerminalText(scanFile).c_str());
    for (const TScanError& e : info.Errors()) {
        if (scanFileGiven)
            std::fprintf(stderr, "quorvix-scan: cannot read '%s': marked unreadable in '%s'\n",
                         TerminalText(e.Path).c_str(), TerminalText(scanFile).c_str());
        else
            std::fprintf(stderr, "quorvix-scan: cannot read '%s': %s\n",
                         TerminalText(e.Path).c_str(), std::strerror(e.Error));
    }
    // Sorted before the report and the store share the finished scan, which
    // both then only read: the report is written while the scan is stored.
    info.Extensions.SortBySize();
    const auto report = [&] {
        if (!outputToStdout) WriteReport(stdout, info, options);
    };
    const int stored = store.Storing() ? store.AfterScan(info, report) : (report(), 0);
    if (stored > 128) {
        std::fputs("[interrupted]\n", stderr);
        return stored;
    }
    const int status = FinishOutput(info.Errors().empty() ? stored : 1, stdoutClosed);
    // Freeing millions of records one by one would only delay the exit.
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv) {
    const bool stdoutClosed = KeepStandardStreamsOpen();
    UseBinaryStandardStreams();
    try {
        return Run(argc, argv, stdoutClosed);
    } catch (const std::bad_alloc&) {
        // Nothing here may allocate: stderr is unbuffered and the text fixed.
        std::fputs("quorvix-scan: out of memory\n", stderr);
        std::_Exit(1);
    }
}
