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
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TFolderAndExtInfo;
class TScanObserver;
class TScanStore;
class TStoreError;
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

    // --store: BeforeScan records the scan file beside info's observer and
    // opens the store while the walk begins, putting the file in as it
    // grows. Failed says, during the walk, that the store could not be opened
    // or taken the file: the walk may as well stop. Once the walk has ended
    // (not by a signal), AfterWalk says why the store failed and gives 2 (it
    // could not be opened, is not one, may not be written) or 1 (a write
    // failed), having removed what went in, or 0. AfterScan then stores the
    // finished scan and gives 0, 1 on a failed write or 128 + the signal when
    // interrupted (130 for Ctrl-C), nothing stored then; it runs meanwhile
    // on the caller's thread while the store is written on another: both may
    // read info, neither change it.
    bool Storing() const { return FStore && !RunsInsteadOfScan(); }
    int BeforeScan(const std::string& fullPath, TFolderAndExtInfo& info);
    bool Failed() const;
    int AfterWalk();
    int AfterScan(const TFolderAndExtInfo& info, const std::function<void()>& meanwhile);

private:
    struct TTee;
    void OpenStore(const std::string& where);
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
    // In this order: the opening ends before the maker's upload goes, and
    // that before the store it writes to.
    std::unique_ptr<TScanStore> FOpen;
    std::unique_ptr<TTee> FTee;
    std::unique_ptr<TStoreError> FOpenError; // the opening's, once it has ended
    std::atomic<bool> FOpenFailed{false};
    std::future<void> FOpening;
};
