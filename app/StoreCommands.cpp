/*
 * Carries out the command-line options that keep scans in a database and report on them. Take()
 * records each option and Check() refuses bad combinations; then either Run() does a store command
 * in place of a scan, or BeforeScan(), AfterWalk() and AfterScan(), in that order, go around a
 * scan that is to be stored. In the second case FTee copies the walk's events to a
 * TStoredScanMaker while another thread opens the store, and FOpen must not be used until
 * AfterWalk() has waited for that thread. The int these steps return is an exit status, 0 for
 * success.
 */
#include "app/StoreCommands.h"

#include "platform/FileAccess.h"
#include "scan/FolderAndExtInfo.h"
#include "scan/ScanObserver.h"
#include "store/ScanStoreReports.h"
#include "store/StoredScanMaker.h"
#include "util/usutl.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Take() knows its options by these ids alone, in a table merged with the caller's, so the
// caller's own ids must stay clear of 1000 to 1006.
enum TStoreOptionId {
    OptStore = 1000,
    OptHistory,
    OptCompare,
    OptForget,
    OptKeep,
    OptFleet,
    OptSince,
};

// Only --store and --history have an optional value. It has to follow "=": in "--store DB" the
// parser leaves DB as an operand.
constexpr TOptionSpec kStoreOptions[] = {
    {"store", 0, true, OptStore, true}, {"history", 0, true, OptHistory, true},
    {"compare", 0, true, OptCompare},   {"forget", 0, true, OptForget},
    {"keep", 0, true, OptKeep},         {"fleet", 0, true, OptFleet},
    {"since", 0, true, OptSince},
};

// Thrown from the store's steps when Ctrl-C, SIGTERM or SIGHUP came: rolled back.
struct TInterrupted {};

// Takes decimal digits only, without sign or space. The limit of 18 digits, at most
// 999999999999999999, keeps std::stoll within int64_t. Zero is refused after id has been written,
// so id counts only when the result is true. The count of --keep is read with it too.
bool ParseId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    id = std::stoll(text);
    return id > 0;
}

// Local time for people, UTC in ISO 8601 for JSON.
std::string TimeText(int64_t t, bool utc) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (utc)
        gmtime_r(&tt, &tm);
    else
        localtime_r(&tt, &tm);
    char text[32];
    std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string LocalTime(int64_t t) {
    return TimeText(t, false);
}

std::string UtcTime(int64_t t) {
    return TimeText(t, true);
}

std::string Number(int64_t n) {
    return std::to_string(n);
}

// An empty rel means the root itself. The root "/" already ends in a slash, so "/" and "etc" give
// "/etc", while "/srv" and "www" give "/srv/www".
std::string JoinPath(const std::string& root, const std::string& rel) {
    if (rel.empty()) return root;
    return root == "/" ? "/" + rel : root + "/" + rel;
}

// The scanned folder named on the command line, as the store keeps it.
std::string FolderOperand(const std::vector<std::string>& operands) {
    // No operand, or an empty one, means the current directory. Trailing slashes are cut but "/"
    // alone survives. BeforeScan() trims in the same way; if the two differed, a stored folder
    // would not be found again by its name.
    std::string folder = AbsolutePath(operands.empty() || operands[0].empty() ? "." : operands[0]);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// A refusal gives status 2 and any other store error 1. The text is escaped because it can carry
// names and paths.
int Report(const TStoreError& e) {
    std::fprintf(stderr, "quorvix-scan: %s\n", TerminalText(e.what()).c_str());
    return e.Refused() ? 2 : 1;
}

std::string ScanJson(const TStoredScan& s) {
    std::string r =
        "{\"id\":" + Number(s.Id) + ",\"time\":\"" + UtcTime(s.Started) + "\",\"host\":";
    AppendJsonString(r, s.Host);
    r += ",\"folder\":";
    AppendJsonString(r, s.Folder);
    r += ",\"total\":" + Number(s.Total) + ",\"files\":" + Number(s.FileCount) +
         ",\"folders\":" + Number(s.FolderCount) + ",\"ended\":\"" + UtcTime(s.Ended) +
         "\",\"sizes\":\"" + (s.DiskUsage ? "disk use" : "apparent") + "\",\"links\":\"" +
         (s.CountLinks ? "every name" : "once") +
         "\",\"complete\":" + (s.Complete ? "true" : "false") + "}";
    return r;
}

void PrintScanLine(const TStoredScan& s) {
    std::printf("%8" PRId64 "  %s  %-16s %20s %10s  %s\n", s.Id, LocalTime(s.Started).c_str(),
                TerminalText(s.Host).c_str(), IntToThousands(s.Total).c_str(),
                IntToThousands(s.FileCount).c_str(), TerminalText(s.Folder).c_str());
}

void PrintScanHeader() {
    std::printf("%8s  %-19s  %-16s %20s %10s  %s\n", "ID", "Time", "Host", "Total", "Files",
                "Folder");
}

// The key names the member that holds Path: "folder" for folders, "ext" for file types. A change
// without a percentage gets null, so the member is present in each record.
std::string ChangesJson(const std::vector<TFolderChange>& list, const char* key) {
    std::string r = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        const TFolderChange& c = list[i];
        r += i ? ",{\"" : "{\"";
        r += key;
        r += "\":";
        AppendJsonString(r, c.Path);
        r += ",\"then\":" + Number(c.Then) + ",\"now\":" + Number(c.Now) +
             ",\"change\":" + Number(c.Change()) + ",\"percent\":";
        if (const auto p = c.Percent()) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", *p);
            r += text;
        } else
            r += "null";
        r += "}";
    }
    return r + "]";
}

// An empty root marks a list of file types: the last column is then headed "Type" and an empty
// Path is shown as "(none)". Otherwise Path is relative to root and is printed joined to it.
void PrintChanges(const char* title, const std::vector<TFolderChange>& list,
                  const std::string& root) {
    std::printf("\n%s\n%20s %20s %21s %8s  %s\n", title, "Then", "Now", "Change", "Percent",
                root.empty() ? "Type" : "Folder");
    for (const TFolderChange& c : list) {
        const auto p = c.Percent();
        char percent[32] = "new";
        if (p) std::snprintf(percent, sizeof percent, "%+.1f%%", *p);
        // Growth gets an explicit plus; zero has no sign. The column is 21 wide, one more than the
        // sizes, to leave room for the sign.
        const std::string change = (c.Change() > 0 ? "+" : "") + IntToThousands(c.Change());
        const std::string name =
            root.empty() ? (c.Path.empty() ? "(none)" : c.Path) : JoinPath(root, c.Path);
        std::printf("%20s %20s %21s %8s  %s\n", IntToThousands(c.Then).c_str(),
                    IntToThousands(c.Now).c_str(), change.c_str(), percent,
                    TerminalText(name).c_str());
    }
}

} // namespace

const char* const kStoreUsage =
    "\n"
    "The store of scans (DB: a SQLite file, by default\n"
    "$XDG_DATA_HOME/quorvix/scans.sqlite, or a postgresql:// URI):\n"
    "      --store[=DB]       also keep the scan in DB, in one transaction\n"
    "      --history[=DB]     list the stored scans (of FOLDER when given), newest first\n"
    "      --compare=A[,B]    what grew or shrank from scan A to B (ids or @DATE;\n"
    "                         B the newest by default)\n"
    "      --forget=ID        remove stored scan ID\n"
    "      --keep=N           keep the newest N scans of each host and folder\n"
    "      --fleet=URI        the newest scan of each host and folder, the largest\n"
    "                         folders and, with --since, the hosts that grew most\n"
    "      --since=@DATE      the start of the period for --fleet\n"
    "--compare, --forget and --keep act on the store that --store=DB names, or on\n"
    "the default one; --json gives their results as JSON. A store that cannot be\n"
    "opened, is not one or may not be written gives status 2 and stops the scan; a\n"
    "store that fails while the scan is stored gives 1, and nothing is stored.\n";

// The walk's observer while a scan is stored: the maker of what is stored,
// and beside it the observer the scan had (a scan file being written).
struct TStoreCommands::TTee final : TScanObserver {
    std::unique_ptr<TStoredScanMaker> Maker;
    // A is called without a test, so it has to be set before the walk begins. B stays null when
    // the scan had no observer of its own. BeforeScan() fills in both.
    TScanObserver* A = nullptr;
    TScanObserver* B = nullptr;
    void Root(std::string_view path, int error) override {
        A->Root(path, error);
        if (B) B->Root(path, error);
    }
    void Entry(const TDirEntry& entry) override {
        A->Entry(entry);
        if (B) B->Entry(entry);
    }
    void Enter(int error) override {
        A->Enter(error);
        if (B) B->Enter(error);
    }
    void Leave() override {
        A->Leave();
        if (B) B->Leave();
    }
};

// TOptionParser keeps only a span, so the returned vector must outlive the parser made from it.
// Prefixes are matched over the merged table: "--s" fits both --store and --since and is
// ambiguous.
std::vector<TOptionSpec> WithStoreOptions(std::span<const TOptionSpec> base) {
    std::vector<TOptionSpec> all(base.begin(), base.end());
    all.insert(all.end(), std::begin(kStoreOptions), std::end(kStoreOptions));
    return all;
}

TStoreCommands::TStoreCommands(const std::atomic<int>& interrupted) : FInterrupted(interrupted) {}

TStoreCommands::~TStoreCommands() = default;

// The result says whether the option belongs to the store, not whether its value is good: a bad
// value sets error and still returns true. The caller has to look at both; error is left untouched
// when the value is accepted.
bool TStoreCommands::Take(const TOptionParser& parser, std::string& error) {
    const std::string& v = parser.Value();
    const auto named = [&](std::string& where) {
        where = v;
        // "--store" has no value and leaves the name empty, which later means the default
        // location; "--store=" has an empty value and is refused.
        if (parser.HasValue() && v.empty()) error = "the store's name is empty";
    };
    switch (parser.Id()) {
    case OptStore:
        FStore = true;
        named(FStoreDb);
        return true;
    case OptHistory:
        FHistory = true;
        named(FHistoryDb);
        return true;
    case OptCompare: {
        FCompare = true;
        FCompareWhat = v;
        // Without a comma the second side is a stand-by "1", which ParseId accepts, so only A is
        // really tested. In "1,2,3" the second side is "2,3", since the split is at the first
        // comma.
        const size_t comma = v.find(',');
        for (const std::string& side :
             {v.substr(0, comma), comma == std::string::npos ? "1" : v.substr(comma + 1)}) {
            int64_t n;
            if (!ParseId(side, n) && !ParseStoreDate(side, n))
                error =
                    "invalid scan for --compare: '" + TerminalText(side) + "' (a scan id or @DATE)";
        }
        return true;
    }
    case OptForget:
        FForget = true;
        if (!ParseId(v, FForgetId)) error = "invalid scan id: '" + TerminalText(v) + "'";
        return true;
    case OptKeep:
        FKeep = true;
        if (!ParseId(v, FKeepCount))
            error = "invalid number of scans to keep: '" + TerminalText(v) + "' (1 or more)";
        return true;
    case OptFleet:
        FFleet = true;
        FFleetUri = v;
        if (v.empty()) error = "the store's name is empty";
        return true;
    case OptSince:
        FSince = true;
        if (!ParseStoreDate(v, FSinceTime))
            error = "invalid date: '" + TerminalText(v) + "' (@YYYY-MM-DD, @YYYY-MM-DD HH:MM[:SS])";
        return true;
    default:
        return false;
    }
}

// Gives the message for the first rule broken, or an empty string. It needs all options to have
// been taken, as it looks at their combination and not their order.
std::string TStoreCommands::Check(size_t operands, bool scanFileGiven, bool outputToStdout) const {
    const int commands = FHistory + FCompare + FForget + FKeep + FFleet;
    if (commands > 1)
        return "only one of --history, --compare, --forget, --keep and --fleet can be given";
    if (FSince && !FFleet) return "--since applies to --fleet";
    if ((FForget || FKeep || FFleet) && operands > 0)
        return std::string(FForget ? "--forget"
                           : FKeep ? "--keep"
                                   : "--fleet") +
               " takes no folder";
    if (commands == 1 && scanFileGiven) return "--file cannot be used with the store's commands";
    // Beside a command, --store only names the database, so these two limits hold just when a scan
    // is to be stored.
    if (FStore && commands == 0 && scanFileGiven)
        return "--store stores the scan of a folder; it cannot be used with --file";
    if (FStore && commands == 0 && outputToStdout)
        return "--store cannot be used with --output=- (standard output holds only the scan file)";
    if (FFleet && FStore) return "--fleet names its own store";
    return {};
}

bool TStoreCommands::RunsInsteadOfScan() const {
    return FHistory || FCompare || FForget || FKeep || FFleet;
}

// Expects RunsInsteadOfScan() to be true: --keep is what remains after the other tests, so without
// any command set it would still go on to Keep().
int TStoreCommands::Run(const std::vector<std::string>& operands, const TReportOptions& options) {
    if (FFleet) return Fleet(options);
    // A location given to --history wins over the one from --store; the other commands have only
    // the latter.
    std::string where = FHistory && !FHistoryDb.empty() ? FHistoryDb : FStoreDb;
    const bool byDefault = where.empty();
    if (byDefault) where = TScanStore::DefaultLocation();
    struct stat st;
    if (byDefault && FHistory && ::stat(where.c_str(), &st) != 0) {
        // Nothing stored yet is an empty history, not a fault.
        std::fputs(options.Json ? "[]\n" : "", stdout);
        return 0;
    }
    try {
        TStoreOpenOptions open;
        // These commands work on what is already stored, so Create is off. OpenStore() passes no
        // options, since a first --store may have to make the store.
        open.Create = false;
        FOpen = TScanStore::Open(where, open);
    } catch (const TStoreError& e) {
        Report(e);
        return 2;
    }
    try {
        if (FHistory) return History(operands, options);
        if (FCompare) return Compare(operands, options);
        if (FForget) {
            if (!FOpen->Forget(FForgetId)) {
                std::fprintf(stderr, "quorvix-scan: %s: no stored scan %" PRId64 "\n",
                             TerminalText(FOpen->Name()).c_str(), FForgetId);
                return 2;
            }
            std::fprintf(stderr, "quorvix-scan: forgot scan %" PRId64 "\n", FForgetId);
            return 0;
        }
        const int64_t gone = FOpen->Keep(FKeepCount);
        std::fprintf(stderr,
                     "quorvix-scan: kept the newest %" PRId64
                     " of each host and folder; forgot %" PRId64 " scans\n",
                     FKeepCount, gone);
        return 0;
    } catch (const TStoreError& e) {
        return Report(e);
    }
}

int TStoreCommands::History(const std::vector<std::string>& operands,
                            const TReportOptions& options) {
    // Without an operand no folder is passed on, so the list is not narrowed. --compare differs:
    // there a missing operand means the current directory.
    const auto scans = FOpen->History(
        operands.empty() ? std::nullopt : std::optional<std::string>(FolderOperand(operands)));
    if (options.Json) {
        std::string r = "[";
        for (size_t i = 0; i < scans.size(); ++i)
            r += (i ? ",\n" : "\n") + ScanJson(scans[i]);
        std::fputs((r + (scans.empty() ? "]\n" : "\n]\n")).c_str(), stdout);
        return 0;
    }
    PrintScanHeader();
    for (const TStoredScan& s : scans)
        PrintScanLine(s);
    return 0;
}

// Turns both sides into scan ids and then compares them. In "12,@2024-05-01" scan 12 supplies the
// host and folder, and B is their newest scan at or before that date; with "12" alone B is their
// newest scan of all. With two dates the host is this one and the folder is the operand.
int TStoreCommands::Compare(const std::vector<std::string>& operands,
                            const TReportOptions& options) {
    const size_t comma = FCompareWhat.find(',');
    const std::string a = FCompareWhat.substr(0, comma);
    const std::string b = comma == std::string::npos ? "" : FCompareWhat.substr(comma + 1);
    // Dates pick the newest scan of this host's FOLDER at or before them,
    // or of the folder of the scan named by id on the other side.
    std::string host = ThisHostName(), folder = FolderOperand(operands);
    int64_t idA = 0, idB = 0, timeA = 0, timeB = 0;
    const bool aIsId = ParseId(a, idA), bIsId = ParseId(b, idB);
    // Take has checked that each side is one or the other.
    if (!aIsId) ParseStoreDate(a, timeA);
    if (!b.empty() && !bIsId) ParseStoreDate(b, timeB);
    const auto missing = [&](const std::string& what) {
        std::fprintf(stderr, "quorvix-scan: %s: %s\n", TerminalText(FOpen->Name()).c_str(),
                     TerminalText(what).c_str());
        return 2;
    };
    const auto place = [&](int64_t id) {
        if (const auto s = FOpen->Scan(id)) {
            host = s->Host;
            folder = s->Folder;
            return true;
        }
        return false;
    };
    // place() rewrites the host and folder that resolve() searches by, so it has to run first.
    // When both sides are ids, only A is placed.
    if (aIsId && !place(idA)) return missing("no stored scan " + a);
    if (!aIsId && bIsId && !place(idB)) return missing("no stored scan " + b);
    const auto resolve = [&](const std::string& text, std::optional<int64_t> at, int64_t& id) {
        const auto s = FOpen->Newest(host, folder, at);
        if (!s) {
            // A time is passed only for a date, whose leading "@" is dropped here. For a missing B
            // there is no time and the text is not touched.
            missing("no stored scan of " + folder + " on " + host +
                    (at ? " at or before " + text.substr(1) : ""));
            return false;
        }
        id = s->Id;
        return true;
    };
    if (!aIsId && !resolve(a, timeA, idA)) return 2;
    if (b.empty() ? !resolve(b, std::nullopt, idB) : (!bIsId && !resolve(b, timeB, idB))) return 2;

    const TScanComparison c = CompareScans(*FOpen, idA, idB, static_cast<int>(options.Top));
    if (options.Json) {
        std::string r = "{\"then\":" + ScanJson(c.Then) + ",\n\"now\":" + ScanJson(c.Now) +
                        ",\n\"grew\":" + ChangesJson(c.Grew, "folder") +
                        ",\n\"shrank\":" + ChangesJson(c.Shrank, "folder") +
                        ",\n\"appeared\":" + ChangesJson(c.Appeared, "folder") +
                        ",\n\"vanished\":" + ChangesJson(c.Vanished, "folder") +
                        ",\n\"types\":" + ChangesJson(c.Types, "ext") + "}\n";
        std::fputs(r.c_str(), stdout);
        return 0;
    }
    std::printf("Scan %" PRId64 " (%s) against scan %" PRId64 " (%s) of %s on %s\n", c.Then.Id,
                LocalTime(c.Then.Started).c_str(), c.Now.Id, LocalTime(c.Now.Started).c_str(),
                TerminalText(c.Now.Folder).c_str(), TerminalText(c.Now.Host).c_str());
    std::printf("Total: %s then, %s now\n", IntToThousands(c.Then.Total).c_str(),
                IntToThousands(c.Now.Total).c_str());
    PrintChanges("Grew most:", c.Grew, c.Now.Folder);
    PrintChanges("Shrank most:", c.Shrank, c.Now.Folder);
    PrintChanges("Appeared:", c.Appeared, c.Now.Folder);
    PrintChanges("Vanished:", c.Vanished, c.Now.Folder);
    PrintChanges("File types that grew most:", c.Types, "");
    return 0;
}

// Opens the store named by FFleetUri itself, which is why Run() branches here before it works out
// a location. A failure to open gives 2; a later one gives the status that Report() chooses.
int TStoreCommands::Fleet(const TReportOptions& options) {
    try {
        TStoreOpenOptions open;
        open.Create = false;
        FOpen = TScanStore::Open(FFleetUri, open);
    } catch (const TStoreError& e) {
        Report(e);
        return 2;
    }
    try {
        const TFleetReport f =
            MakeFleetReport(*FOpen, FSince ? std::optional<int64_t>(FSinceTime) : std::nullopt,
                            static_cast<int>(options.Top));
        if (options.Json) {
            std::string r = "{\"newest\":[";
            for (size_t i = 0; i < f.Newest.size(); ++i)
                r += (i ? ",\n" : "\n") + ScanJson(f.Newest[i]);
            r += "],\n\"largest\":[";
            for (size_t i = 0; i < f.Largest.size(); ++i) {
                r += i ? ",\n{\"host\":" : "\n{\"host\":";
                AppendJsonString(r, f.Largest[i].Host);
                r += ",\"folder\":";
                AppendJsonString(r, JoinPath(f.Largest[i].Folder, f.Largest[i].Path));
                r += ",\"size\":" + Number(f.Largest[i].Size) + "}";
            }
            r += "]";
            // The members "since" and "growth" are written only with --since, so a reader of the
            // JSON must not count on them.
            if (FSince) {
                r += ",\n\"since\":\"" + UtcTime(FSinceTime) + "\",\"growth\":[";
                for (size_t i = 0; i < f.Growth.size(); ++i) {
                    r += i ? ",\n{\"host\":" : "\n{\"host\":";
                    AppendJsonString(r, f.Growth[i].Host);
                    r += ",\"then\":" + Number(f.Growth[i].Then) +
                         ",\"now\":" + Number(f.Growth[i].Now) +
                         ",\"change\":" + Number(f.Growth[i].Change()) + "}";
                }
                r += "]";
            }
            std::fputs((r + "}\n").c_str(), stdout);
            return 0;
        }
        std::printf("Newest scan of each host and folder:\n");
        PrintScanHeader();
        for (const TStoredScan& s : f.Newest)
            PrintScanLine(s);
        std::printf("\nLargest folders:\n%-16s %20s  %s\n", "Host", "Size", "Folder");
        for (const auto& l : f.Largest)
            std::printf("%-16s %20s  %s\n", TerminalText(l.Host).c_str(),
                        IntToThousands(l.Size).c_str(),
                        TerminalText(JoinPath(l.Folder, l.Path)).c_str());
        if (FSince) {
            std::printf("\nGrowth since %s:\n%-16s %20s %20s %21s\n", LocalTime(FSinceTime).c_str(),
                        "Host", "Then", "Now", "Change");
            for (const THostGrowth& g : f.Growth) {
                const std::string change = (g.Change() > 0 ? "+" : "") + IntToThousands(g.Change());
                std::printf("%-16s %20s %20s %21s\n", TerminalText(g.Host).c_str(),
                            IntToThousands(g.Then).c_str(), IntToThousands(g.Now).c_str(),
                            change.c_str());
            }
        }
        return 0;
    } catch (const TStoreError& e) {
        return Report(e);
    }
}

// Has to run before the walk, because it puts FTee in info.Observer; this object must then live
// until the walk is over. A result of 0 does not mean that the store has opened: Failed() tells
// during the walk, AfterWalk() after it.
int TStoreCommands::BeforeScan(const std::string& fullPath, TFolderAndExtInfo& info) {
    // "/srv/" and "/srv" are one folder to --history and --compare.
    std::string folder = fullPath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    try {
        // The maker must exist before the thread starts, since OpenStore() calls UploadTo() on it.
        // A and B can be set later because OpenStore() does not touch them.
        FTee = std::make_unique<TTee>();
        FTee->Maker = std::make_unique<TStoredScanMaker>(folder);
    } catch (const TStoreError& e) {
        Report(e);
        return 2;
    }
    // Opened while the walk begins: connecting to a server, and making the
    // schema of a new store, took as long as a tenth of a scan of 1,000,000
    // files.
    const std::string where = FStoreDb.empty() ? TScanStore::DefaultLocation() : FStoreDb;
    try {
        // The location is captured by value: the thread can still be running when this function
        // has returned and its locals are gone.
        FOpening = std::async(std::launch::async, [this, where] { OpenStore(where); });
    } catch (const std::system_error&) {
        OpenStore(where); // no thread to be had
    }
    FTee->A = FTee->Maker->Observer();
    // The earlier observer is saved before FTee takes its place. The other way round, B would be
    // the tee itself and each event would recurse without end.
    FTee->B = info.Observer;
    info.Observer = FTee.get();
    FStarted = static_cast<int64_t>(std::time(nullptr));
    return 0;
}

// Usually runs on the thread that BeforeScan() starts, so store errors are kept for AfterWalk()
// instead of being printed in the middle of the walk. FOpen is set last, once the store is known
// to be writable and the maker has been given it, and so stays empty if an earlier step throws.
void TStoreCommands::OpenStore(const std::string& where) {
    try {
        auto store = TScanStore::Open(where);
        if (!store->Backend().Writable())
            throw TStoreError(store->Name() + ": cannot store the scan: the store is read-only",
                              true);
        FTee->Maker->UploadTo(*store);
        FOpen = std::move(store);
    } catch (const TStoreError& e) {
        FOpenError = std::make_unique<TStoreError>(e);
        // Relaxed order is enough because the flag carries no data with it: FOpenError is read in
        // AfterWalk() after FOpening.get(), which orders the two threads.
        FOpenFailed.store(true, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        FOpenError = std::make_unique<TStoreError>("cannot open the store: out of memory");
        FOpenFailed.store(true, std::memory_order_relaxed);
    }
}

// Can be asked during the walk, as it does not wait for the opening thread. Without an FTee no
// scan is being stored and the answer is false.
bool TStoreCommands::Failed() const {
    return FTee && (FOpenFailed.load(std::memory_order_relaxed) || FTee->Maker->UploadFailed());
}

// Belongs between the end of the walk and AfterScan(), which uses FOpen without testing it. A
// result other than 0 means that there is nothing to store into, so AfterScan() must not follow.
int TStoreCommands::AfterWalk() {
    // Waits for OpenStore() before its results are read, and rethrows an exception it did not
    // catch. The future is not valid when OpenStore() ran without a thread.
    if (FOpening.valid()) FOpening.get();
    if (FOpenError) {
        Report(*FOpenError);
        return 2;
    }
    if (!FTee->Maker->UploadFailed()) return 0;
    FTee->Maker->Abandon();
    Report(TStoreError(FTee->Maker->UploadError()));
    return 1;
}

// Stores on a second thread while meanwhile() runs on this one, and returns the store's status
// when both are done. Capturing by reference holds on each way out: get() waits for the thread,
// and if meanwhile() throws, the destructor of a future from std::async waits as well.
int TStoreCommands::AfterScan(const TFolderAndExtInfo& info,
                              const std::function<void()>& meanwhile) {
    std::future<int> stored;
    try {
        stored = std::async(std::launch::async, [&] { return Store(info); });
    } catch (const std::system_error&) {
        meanwhile(); // no thread to be had
        return Store(info);
    }
    meanwhile();
    return stored.get();
}

int TStoreCommands::Store(const TFolderAndExtInfo& info) {
    try {
        // The folders are packed while the scan file goes in: info lives on
        // until the store is done.
        const TScanToStore scan =
            FTee->Maker->Make(info, FStarted, static_cast<int64_t>(std::time(nullptr)), true);
        // An interrupt is noticed only when the store reports a stage. The exception then leaves
        // FOpen->Store() and reaches the handler below.
        FOpen->OnStage = [this](TStoreStage) {
            if (FInterrupted) throw TInterrupted();
        };
        FOpen->Store(scan);
        // The maker is told of success only after Store() has returned; the handlers below call
        // Abandon() instead.
        FTee->Maker->Stored();
        // Closed here, not at the exit that skips destructors: the log is
        // written back and its files go.
        FOpen.reset();
        return 0;
    } catch (const TInterrupted&) {
        FTee->Maker->Abandon();
        // The shell's convention for death by a signal: SIGINT (2) gives 130, SIGTERM (15) gives
        // 143.
        return 128 + (FInterrupted != 0 ? FInterrupted.load() : SIGINT);
    } catch (const TStoreError& e) {
        FTee->Maker->Abandon();
        Report(e);
        return 1;
    }
}
