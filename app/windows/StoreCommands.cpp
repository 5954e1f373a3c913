// The Windows build has no store of scans: Debian gives no SQLite or libpq
// for mingw-w64. quorvix-scan.exe takes none of the store's options, so each
// is refused as an unknown option, and every scan runs as without --store.
#include "app/StoreCommands.h"

#include "store/ScanStore.h"

const char* const kStoreUsage = "";

std::vector<TOptionSpec> WithStoreOptions(std::span<const TOptionSpec> base) {
    return {base.begin(), base.end()};
}

TStoreCommands::TStoreCommands(const std::atomic<int>& interrupted)
    : FInterrupted(interrupted) {}

struct TStoreCommands::TTee {};

TStoreCommands::~TStoreCommands() = default;

bool TStoreCommands::Take(const TOptionParser&, std::string&) {
    return false;
}

std::string TStoreCommands::Check(size_t, bool, bool) const {
    return {};
}

bool TStoreCommands::RunsInsteadOfScan() const {
    return false;
}

int TStoreCommands::Run(const std::vector<std::string>&, const TReportOptions&) {
    return 0;
}

int TStoreCommands::BeforeScan(const std::string&, TFolderAndExtInfo&) {
    return 0;
}

bool TStoreCommands::Failed() const {
    return false;
}

int TStoreCommands::AfterWalk() {
    return 0;
}

int TStoreCommands::AfterScan(const TFolderAndExtInfo&, const std::function<void()>& meanwhile) {
    meanwhile();
    return 0;
}
