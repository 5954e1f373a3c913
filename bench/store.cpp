// The store's own costs, without the walk: compare of two stored scans of
// many folders, history with many scans, and PostgreSQL writers at once
// against one. Run by bench/store, which gives it a store to work in.
//   quorvix-bench-store store DB [FOLDERS [SCAN-FILE-BYTES]]
//   quorvix-bench-store compare DB [FOLDERS]
//   quorvix-bench-store history DB [SCANS]
//   quorvix-bench-store writers URI WRITERS [FOLDERS]
//   quorvix-bench-store chart DB [SCANS [FOLDERS]]
// Prints one line of figures per run; median and spread of RUNS runs.
#include "store/ScanStoreReports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A tree's worth of folder paths: 10 levels of fan-out, names of some length.
TScanToStore MadeScan(const std::string& host, int64_t started, int folders, int64_t seed) {
    TScanToStore s;
    s.Scan.Host = host;
    s.Scan.Folder = "/srv/data";
    s.Scan.Started = started;
    s.Scan.Ended = started + 60;
    s.Scan.Complete = true;
    s.Folders.reserve(folders);
    for (int i = 0; i < folders; ++i) {
        std::string path;
        for (int n = i + 1; n > 0; n /= 10)
            path = "folder-" + std::to_string(n % 10) + (path.empty() ? "" : "/") + path;
        const int64_t size = (i * 2654435761LL + seed * 40503) % 100000000;
        s.Folders.push_back({path, size, i % 50});
        s.Scan.Total += size;
    }
    s.Scan.FolderCount = folders;
    s.Extensions = {{".log", seed * 1000, 10}, {".dat", 5000, 3}};
    s.ScanFile.assign(1000, 'x');
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Print(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%s: median %.3f s (%.3f-%.3f, %zu runs)\n", what, Median(v), v.front(), v.back(),
                v.size());
}

int Compare(const std::string& db, int folders) {
    auto store = TScanStore::Open(db);
    const int64_t a = store->Store(MadeScan("bench", 1000, folders, 1));
    TScanToStore later = MadeScan("bench", 2000, folders, 2);
    later.Folders.resize(folders - folders / 10); // some vanished
    const int64_t b = store->Store(later);
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        const auto t = Clock::now();
        const TScanComparison c = CompareScans(*store, a, b, 20);
        times.push_back(Seconds(t));
        if (c.Vanished.empty()) return 1;
    }
    Print(("compare of two scans of " + std::to_string(folders) + " folders").c_str(), times);
    return 0;
}

int History(const std::string& db, int scans) {
    auto store = TScanStore::Open(db);
    for (int i = 0; i < scans; ++i)
        store->Store(MadeScan("host" + std::to_string(i % 10), i, 20, i));
    std::vector<double> times;
    for (int run = 0; run < 15; ++run) {
        const auto t = Clock::now();
        const auto h = TScanStore::Open(db)->History();
        times.push_back(Seconds(t));
        if (h.size() != static_cast<size_t>(scans)) return 1;
    }
    Print(("open and history of " + std::to_string(scans) + " scans").c_str(), times);
    return 0;
}

// What the history's chart reads: one folder's size in each of scans stored
// scans of folders folders.
int Chart(const std::string& db, int scans, int folders) {
    auto store = TScanStore::Open(db);
    std::vector<int64_t> ids;
    for (int i = 0; i < scans; ++i)
        ids.push_back(store->Store(MadeScan("bench", 1000 + i, folders, i)));
    // A folder deep down, as a user would pick one.
    const std::string path = MadeScan("bench", 0, folders, 0).Folders[folders / 2].Path;
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        const auto t = Clock::now();
        const auto sizes = store->FolderSizes(ids, path);
        times.push_back(Seconds(t));
        for (const auto& size : sizes)
            if (!size) return 1;
    }
    Print(("one folder's size over " + std::to_string(scans) + " scans of " +
           std::to_string(folders) + " folders")
              .c_str(),
          times);
    return 0;
}

// One scan of folders folders and a scan file of fileBytes stored into a
// new store, and the store closed: what --store adds after the walk.
int StoreOne(const std::string& where, int folders, int fileBytes) {
    TScanToStore scan = MadeScan("bench", 1000, folders, 1);
    scan.ScanFile.assign(static_cast<size_t>(fileBytes), 'x');
    std::vector<double> open, store, close;
    for (int run = 0; run < 7; ++run) {
        if (!IsPostgresLocation(where))
            for (const char* end : {"", "-wal", "-shm"})
                ::unlink((where + end).c_str());
        auto t = Clock::now();
        auto s = TScanStore::Open(where);
        open.push_back(Seconds(t));
        t = Clock::now();
        s->Store(scan);
        store.push_back(Seconds(t));
        t = Clock::now();
        s.reset();
        close.push_back(Seconds(t));
    }
    Print("open", open);
    Print(("store of " + std::to_string(folders) + " folders and a scan file of " +
           std::to_string(fileBytes) + " bytes")
              .c_str(),
          store);
    Print("close", close);
    return 0;
}

// writers processes store one scan each at once; the time until all are in.
double Writers(const std::string& uri, int writers, int folders, int round) {
    const TScanToStore scan = MadeScan("w", round, folders, round);
    const auto t = Clock::now();
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                TScanToStore mine = scan;
                mine.Scan.Host = "writer" + std::to_string(w);
                TScanStore::Open(uri)->Store(mine);
                ::_exit(0);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ::_exit(1);
            }
        }
        pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok) std::exit(1);
    return Seconds(t);
}

int WritersAgainstOne(const std::string& uri, int writers, int folders) {
    TScanStore::Open(uri);
    std::vector<double> one, many;
    // Alternating, so that a busy moment of the shared machine hits both.
    for (int round = 0; round < 5; ++round) {
        one.push_back(Writers(uri, 1, folders, round));
        many.push_back(Writers(uri, writers, folders, round));
    }
    Print(("1 writer, a scan of " + std::to_string(folders) + " folders").c_str(), one);
    Print((std::to_string(writers) + " writers at once, a scan each").c_str(), many);
    std::printf("ratio %.2f\n", Median(many) / Median(one));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "compare" && argc >= 3)
            return Compare(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000);
        if (mode == "history" && argc >= 3)
            return History(argv[2], argc > 3 ? std::atoi(argv[3]) : 1000);
        if (mode == "store" && argc >= 3)
            return StoreOne(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000,
                            argc > 4 ? std::atoi(argv[4]) : 9000000);
        if (mode == "chart" && argc >= 3)
            return Chart(argv[2], argc > 3 ? std::atoi(argv[3]) : 20,
                         argc > 4 ? std::atoi(argv[4]) : 100000);
        if (mode == "writers" && argc >= 4)
            return WritersAgainstOne(argv[2], std::atoi(argv[3]),
                                     argc > 4 ? std::atoi(argv[4]) : 100000);
    } catch (const TStoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fputs("usage: quorvix-bench-store store DB [FOLDERS [BYTES]] | compare DB [FOLDERS] |"
               " history DB [SCANS] | writers URI N [FOLDERS] | chart DB [SCANS [FOLDERS]]\n",
               stderr);
    return 2;
}
