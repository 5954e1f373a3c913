// quorvix-scan's options for the store of scans: --store to keep a scan,
// and the commands that read or prune the store in place of a scan
// (--history, --compare, --forget, --keep, --fleet). quorvix-scan owns the
// command line and the walk; TStoreCommands owns the store it opens and
// what it prints.
#pragma once

#include "app/OptionParser.h"
#include "app/ScanReport.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TFolderAndExtInfo;
class TScanObserver;
class TScanStore;
class TStoredScanMaker;

// The store's part of --help, after the rest.
extern const char* const kStoreUsage;

// base's options followed by the store's.
std::vector<TOptionSpec> WithStoreOptions(std::span<const TOptionSpec> base);

class TStoreCommands {
public:
    // interrupted holds the signal that stops the scan (0 while none came),
    // set from a signal handler on any thread;
    // quorvix-scan owns the handlers that set it.
    explicit TStoreCommands(const std::atomic<int>& interrupted);
    ~TStoreCommands();

    // False when the parser's option is not one of the store's; error set
    // when it is one but its value is bad.
    bool Take(const TOptionParser& parser, std::string& error);
    // The options together: a message for a bad combination, else empty.
    std::string Check(size_t operands, bool scanFileGiven, bool outputToStdout) const;

    // A command that runs in place of a scan; Run gives its exit status.
    bool RunsInsteadOfScan() const;
    int Run(const std::vector<std::string>& operands, const TReportOptions& options);

    // --store: BeforeScan opens the store (a store that cannot be opened is
    // reported before any scan: exit status 2) and records the scan file
    // beside info's observer; AfterScan stores the finished scan and gives 0,
    // 1 on a failed write or 128 + the signal when interrupted (130 for
    // Ctrl-C), nothing stored then. It runs meanwhile on the caller's thread
    // while the store is written on another: both may read info, neither
    // change it.
    bool Storing() const { return FStore && !RunsInsteadOfScan(); }
    int BeforeScan(const std::string& fullPath, TFolderAndExtInfo& info);
    int AfterScan(const TFolderAndExtInfo& info, const std::function<void()>& meanwhile);
    // The store failed while the walk ran (the scan file could not go in):
    // the walk may as well stop, and then AfterFailure says why, removes what
    // went in and gives 1.
    bool Failed() const;
    int AfterFailure();

private:
    struct TTee;
    int Store(const TFolderAndExtInfo& info);
    int History(const std::vector<std::string>& operands, const TReportOptions& options);
    int Compare(const std::vector<std::string>& operands, const TReportOptions& options);
    int Fleet(const TReportOptions& options);

    const std::atomic<int>& FInterrupted;
    bool FStore = false, FHistory = false, FCompare = false, FForget = false, FKeep = false,
         FFleet = false, FSince = false;
    std::string FStoreDb, FHistoryDb, FCompareWhat, FFleetUri;
    int64_t FForgetId = 0, FKeepCount = 0, FSinceTime = 0;
    int64_t FStarted = 0;
    std::unique_ptr<TScanStore> FOpen;
    std::unique_ptr<TTee> FTee;
};
