#include "store/ScanStore.h"

#include "store/FolderSet.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <unistd.h>

namespace {

// Step 3: every scan's folder rows packed into its folder set.
void PackFolderRows(TStoreBackend& db) {
    for (const TStoreRow& scan : db.Query("SELECT id FROM scans")) {
        const int64_t id = scan[0].AsInt();
        const auto rows = db.Query("SELECT path, size, files FROM folders WHERE scan = $1", {id});
        std::vector<TFolderSetEntry> entries;
        entries.reserve(rows.size());
        for (const TStoreRow& row : rows)
            entries.push_back({row[0].Str, row[1].AsInt(), row[2].AsInt()});
        db.Exec("INSERT INTO folder_sets (scan, data) VALUES ($1, $2)",
                {id, TStoreValue::Bytes(PackFolderSet(entries))});
    }
}

// The schema in numbered steps; step N brings a store from version N-1 to N:
// its statements, then its move of rows (if any), then what goes after it.
// A step is never changed once released: a new one is added instead.
struct TStep {
    std::vector<std::string> Sql;
    void (*Move)(TStoreBackend& db) = nullptr;
    std::vector<std::string> After = {};
};

const std::vector<TStep> kSteps = {
    {{
        "CREATE TABLE scans (id {id}, host TEXT NOT NULL, folder {blob} NOT NULL,"
        " started BIGINT NOT NULL, ended BIGINT NOT NULL, disk_usage SMALLINT NOT NULL,"
        " count_links SMALLINT NOT NULL, complete SMALLINT NOT NULL, total BIGINT NOT NULL,"
        " folder_count BIGINT NOT NULL, file_count BIGINT NOT NULL)",
        "CREATE INDEX scans_of_place ON scans (host, folder, started)",
        // No foreign key on the folders: checking it row by row doubled the
        // time of a store in PostgreSQL; Forget removes a scan's folders.
        "CREATE TABLE folders (scan BIGINT NOT NULL, path {blob} NOT NULL, size BIGINT NOT NULL,"
        " files BIGINT NOT NULL)",
        "CREATE INDEX folders_of_scan ON folders (scan)",
        "CREATE TABLE extensions (scan BIGINT NOT NULL REFERENCES scans (id) ON DELETE CASCADE,"
        " ext {blob} NOT NULL, size BIGINT NOT NULL, files BIGINT NOT NULL)",
        "CREATE INDEX extensions_of_scan ON extensions (scan)",
    }},
    // The scan file in a table of its own, so that listing the history
    // never reads past the large values.
    {{
        "CREATE TABLE scan_files (scan BIGINT PRIMARY KEY REFERENCES scans (id) ON DELETE CASCADE,"
        " data {blob} NOT NULL)",
    }},
    // A scan's folders as one packed value (FolderSet.h) instead of a row
    // each: a row and its index entry took 50 bytes a folder in SQLite and
    // 97 in PostgreSQL, and writers at once contended on extending them.
    {{
         "CREATE TABLE folder_sets (scan BIGINT PRIMARY KEY REFERENCES scans (id)"
         " ON DELETE CASCADE, data {blob} NOT NULL)",
     },
     PackFolderRows,
     {"DROP TABLE folders"}},
    // A scan file in parts, so that it can go in while its scan runs, each
    // part committed on its own (TScanStore::BeginUpload): an upload that no
    // scan took is its writer's until that writer is gone.
    {{
        "CREATE TABLE uploads (id {id}, scan BIGINT UNIQUE REFERENCES scans (id)"
        " ON DELETE CASCADE, host TEXT NOT NULL, pid BIGINT NOT NULL, started BIGINT NOT NULL)",
        "CREATE TABLE scan_file_parts (upload BIGINT NOT NULL REFERENCES uploads (id)"
        " ON DELETE CASCADE, part BIGINT NOT NULL, data {blob} NOT NULL,"
        " PRIMARY KEY (upload, part))",
    },
     // zstd frames both: PostgreSQL tried to compress each part again.
     [](TStoreBackend& db) {
         db.KeepAsGiven("scan_file_parts", "data");
         db.KeepAsGiven("folder_sets", "data");
     }},
};
static_assert(TScanStore::kSchemaVersion == 4);

// An upload no scan took is swept once its writer is gone: a process of
// this machine that no longer runs, or any writer after a week.
constexpr int64_t kUploadLifetime = 7 * 24 * 3600;
// An upload with its parts (ON DELETE CASCADE), unless a scan took it.
const char* const kRemoveUntaken = "DELETE FROM uploads WHERE id = $1 AND scan IS NULL";

const char* kScanColumns = "id, host, folder, started, ended, disk_usage, count_links, complete,"
                           " total, folder_count, file_count";

TStoredScan ScanOfRow(const TStoreRow& r) {
    TStoredScan s;
    s.Id = r[0].AsInt();
    s.Host = r[1].Str;
    s.Folder = r[2].Str;
    s.Started = r[3].AsInt();
    s.Ended = r[4].AsInt();
    s.DiskUsage = r[5].AsInt() != 0;
    s.CountLinks = r[6].AsInt() != 0;
    s.Complete = r[7].AsInt() != 0;
    s.Total = r[8].AsInt();
    s.FolderCount = r[9].AsInt();
    s.FileCount = r[10].AsInt();
    return s;
}

std::vector<TStoredScan> ScansOfRows(const std::vector<TStoreRow>& rows) {
    std::vector<TStoredScan> r;
    r.reserve(rows.size());
    for (const TStoreRow& row : rows)
        r.push_back(ScanOfRow(row));
    return r;
}

// The newest scan of each host and folder, as a sub-query.
const char* kNewestIds = "SELECT id FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY host, folder"
                         " ORDER BY started DESC, id DESC) AS n FROM scans) ranked WHERE n = 1";

// Runs body in a write transaction, rolled back when it throws.
template <class TBody> auto InTransaction(TStoreBackend& db, const TBody& body) {
    db.Begin();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            db.Commit();
        } else {
            auto r = body();
            db.Commit();
            return r;
        }
    } catch (...) {
        db.Rollback();
        throw;
    }
}

} // namespace

std::unique_ptr<TScanStore> TScanStore::Open(const std::string& where,
                                             const TStoreOpenOptions& options, int upToVersion) {
    auto store =
        std::make_unique<TScanStore>(IsPostgresLocation(where) ? OpenPostgresBackend(where, options)
                                                               : OpenSqliteBackend(where, options));
    try {
        store->Migrate(upToVersion);
    } catch (...) {
        store->FDb->DiscardIfMade();
        throw;
    }
    store->SweepUploads();
    return store;
}

std::string TScanStore::DefaultLocation() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/')
        base = data;
    else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "") + "/.local/share";
    }
    return base + "/quorvix/scans.sqlite";
}

int TScanStore::SchemaVersion() {
    if (!FDb->HasTable("quorvix_schema")) return 0;
    const auto rows = FDb->Query("SELECT version FROM quorvix_schema");
    return rows.empty() ? 0 : static_cast<int>(rows[0][0].AsInt());
}

void TScanStore::Migrate(int upToVersion) {
    const auto refuseNewer = [&](int version) {
        if (version > kSchemaVersion)
            throw TStoreError(Name() +
                                  ": the store was written by a newer Quorvix (schema version " +
                                  std::to_string(version) + "; this one knows up to " +
                                  std::to_string(kSchemaVersion) + ")",
                              true);
    };
    const auto foreign = [&] {
        // Tables of another program under our names: not ours to add to.
        if (FDb->HasTable("quorvix_schema")) return;
        for (const char* table : {"scans", "folders", "extensions", "scan_files", "folder_sets",
                                  "uploads", "scan_file_parts"})
            if (FDb->HasTable(table))
                throw TStoreError(Name() + ": not a Quorvix store (it holds other tables)", true);
    };
    foreign();
    int version = SchemaVersion();
    refuseNewer(version);
    // A store that cannot be written is read at the version it has.
    if (version >= upToVersion || (version > 0 && !FDb->Writable())) return;
    InTransaction(*FDb, [&] {
        FDb->LockSchema();
        // Another writer may have moved it on while this one waited.
        foreign();
        version = SchemaVersion();
        refuseNewer(version);
        if (!FDb->HasTable("quorvix_schema")) {
            FDb->Exec("CREATE TABLE quorvix_schema (version INTEGER NOT NULL)");
            FDb->Exec("INSERT INTO quorvix_schema (version) VALUES (0)");
        }
        for (int step = version; step < upToVersion; ++step) {
            const TStep& s = kSteps[static_cast<size_t>(step)];
            for (const std::string& sql : s.Sql)
                FDb->Exec(sql);
            if (s.Move) s.Move(*FDb);
            for (const std::string& sql : s.After)
                FDb->Exec(sql);
        }
        FDb->Exec("UPDATE quorvix_schema SET version = $1", {std::max(version, upToVersion)});
    });
}

int64_t TScanStore::Store(const TScanToStore& scan) {
    const int version = SchemaVersion();
    const bool withFile = version >= 2, packed = version >= 3;
    // Packed outside the transaction, so that other writers do not wait for
    // it; folders being packed are waited for once the scan file is in.
    std::string set = scan.FolderSet;
    const bool later = scan.PackedFolders.valid();
    if (later && !packed)
        set = scan.PackedFolders.get();
    else if (!later && packed && set.empty()) {
        std::vector<TFolderSetEntry> entries;
        entries.reserve(scan.Folders.size());
        for (const TStoredFolder& f : scan.Folders)
            entries.push_back({f.Path, f.Size, f.Files});
        set = PackFolderSet(entries);
    }
    return InTransaction(*FDb, [&] {
        const TStoredScan& s = scan.Scan;
        Stage(ssScanRow);
        const int64_t id =
            FDb->Query("INSERT INTO scans (host, folder, started, ended, disk_usage, count_links,"
                       " complete, total, folder_count, file_count)"
                       " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
                       {TStoreValue::Text(s.Host), TStoreValue::Bytes(s.Folder), s.Started, s.Ended,
                        s.DiskUsage, s.CountLinks, s.Complete, s.Total, s.FolderCount, s.FileCount})
                .at(0)
                .at(0)
                .AsInt();
        Stage(ssExtensions);
        StoreExtensions(id, scan.Extensions);
        Stage(ssScanFile);
        if (version >= 4)
            StoreScanFile(id, scan);
        else if (withFile)
            FDb->Exec("INSERT INTO scan_files (scan, data) VALUES ($1, $2)",
                      {id, TStoreValue::BytesAt(scan.ScanFile)});
        Stage(ssFolders);
        if (later && packed) set = scan.PackedFolders.get();
        if (packed)
            FDb->Exec("INSERT INTO folder_sets (scan, data) VALUES ($1, $2)",
                      {id, TStoreValue::BytesAt(set)});
        else {
            // A store of an older version that this program was told to
            // leave so (the tests of the migrations).
            std::vector<TStoredFolder> unpacked;
            if (!set.empty())
                UnpackFolderSet(set, Name(),
                                [&](std::string_view path, int64_t size, int64_t files) {
                                    unpacked.push_back({std::string(path), size, files});
                                });
            const auto& folders = set.empty() ? scan.Folders : unpacked;
            std::vector<TStoreFolderRow> rows;
            rows.reserve(folders.size());
            for (const TStoredFolder& f : folders)
                rows.push_back({f.Path, f.Size, f.Files});
            FDb->InsertFolders(id, rows);
        }
        Stage(ssCommit);
        return id;
    });
}

std::vector<TStoredScan> TScanStore::History(const std::optional<std::string>& folder) {
    const std::string order = " ORDER BY started DESC, id DESC";
    if (folder)
        return ScansOfRows(FDb->Query(std::string("SELECT ") + kScanColumns +
                                          " FROM scans WHERE folder = $1" + order,
                                      {TStoreValue::Bytes(*folder)}));
    return ScansOfRows(FDb->Query(std::string("SELECT ") + kScanColumns + " FROM scans" + order));
}

std::optional<TStoredScan> TScanStore::Scan(int64_t id) {
    const auto rows =
        FDb->Query(std::string("SELECT ") + kScanColumns + " FROM scans WHERE id = $1", {id});
    if (rows.empty()) return std::nullopt;
    return ScanOfRow(rows[0]);
}

void TScanStore::EachFolder(
    int64_t id,
    const std::function<void(std::string_view path, int64_t size, int64_t files)>& each) {
    if (SchemaVersion() < 3) {
        // A store read as it is, at the version it has.
        for (const TStoreRow& row : FDb->Query(
                 "SELECT path, size, files FROM folders WHERE scan = $1 ORDER BY path", {id}))
            each(row[0].Str, row[1].AsInt(), row[2].AsInt());
        return;
    }
    const auto rows = FDb->Query("SELECT data FROM folder_sets WHERE scan = $1", {id});
    if (!rows.empty()) UnpackFolderSet(rows[0][0].Str, Name(), each);
}

std::vector<TStoredFolder> TScanStore::Folders(int64_t id) {
    std::vector<TStoredFolder> r;
    EachFolder(id, [&](std::string_view path, int64_t size, int64_t files) {
        r.push_back({std::string(path), size, files});
    });
    return r;
}

std::vector<std::optional<int64_t>> TScanStore::FolderSizes(const std::vector<int64_t>& ids,
                                                            std::string_view path) {
    std::vector<std::optional<int64_t>> r;
    r.reserve(ids.size());
    for (const int64_t id : ids) {
        std::optional<int64_t> size;
        if (path.empty()) {
            // The scanned folder is no row of its own: its total is the scan's.
            if (const auto s = Scan(id)) size = s->Total;
        } else
            EachFolder(id, [&](std::string_view p, int64_t bytes, int64_t) {
                if (p == path) size = bytes;
            });
        r.push_back(size);
    }
    return r;
}

std::vector<TStoredExtension> TScanStore::Extensions(int64_t id) {
    std::vector<TStoredExtension> r;
    for (TStoreRow& row : FDb->Query(
             "SELECT ext, size, files FROM extensions WHERE scan = $1 ORDER BY size DESC", {id}))
        r.push_back({std::move(row[0].Str), row[1].AsInt(), row[2].AsInt()});
    return r;
}

std::string TScanStore::ScanFile(int64_t id) {
    const int version = SchemaVersion();
    if (version < 2) return {};
    if (version >= 4) {
        const auto parts = FDb->Query("SELECT p.data FROM uploads u JOIN scan_file_parts p"
                                      " ON p.upload = u.id WHERE u.scan = $1 ORDER BY p.part",
                                      {id});
        if (!parts.empty()) {
            size_t size = 0;
            for (const TStoreRow& p : parts)
                size += p[0].Str.size();
            std::string file;
            file.reserve(size);
            for (const TStoreRow& p : parts)
                file += p[0].Str;
            return file;
        }
    }
    // A scan stored before its file went in parts.
    auto rows = FDb->Query("SELECT data FROM scan_files WHERE scan = $1", {id});
    return rows.empty() ? std::string() : std::move(rows[0][0].Str);
}

int64_t TScanStore::NewUpload() {
    return FDb
        ->Query("INSERT INTO uploads (host, pid, started) VALUES ($1, $2, $3) RETURNING id",
                {TStoreValue::Text(ThisHostName()), static_cast<int64_t>(::getpid()),
                 static_cast<int64_t>(std::time(nullptr))})
        .at(0)
        .at(0)
        .AsInt();
}

int64_t TScanStore::BeginUpload() {
    if (SchemaVersion() < 4)
        throw TStoreError(Name() + ": cannot store a scan file in parts at schema version " +
                          std::to_string(SchemaVersion()));
    return NewUpload();
}

void TScanStore::StorePart(int64_t upload, int64_t part, std::string_view data) {
    // A statement of its own, committed alone: no write lock is held
    // between parts, and the log is written back while nothing else waits.
    FDb->Exec("INSERT INTO scan_file_parts (upload, part, data) VALUES ($1, $2, $3)",
              {upload, part, TStoreValue::BytesAt(data)});
}

void TScanStore::WriteBack() {
    FDb->WriteBack();
}

void TScanStore::AbandonUpload(int64_t upload) noexcept {
    try {
        FDb->Exec(kRemoveUntaken, {upload});
        FDb->Shrink();
    } catch (const TStoreError&) {
        // Left for the sweep of the next writer: its owner will be gone.
    }
}

void TScanStore::StoreExtensions(int64_t id, const std::vector<TStoredExtension>& extensions) {
    // Many rows a statement: a disk has thousands of extensions, and a
    // statement each was a round trip each to a PostgreSQL server.
    constexpr size_t kRows = 500;
    for (size_t from = 0; from < extensions.size(); from += kRows) {
        const size_t to = std::min(extensions.size(), from + kRows);
        std::string sql = "INSERT INTO extensions (scan, ext, size, files) VALUES ";
        TStoreParams values;
        values.reserve(4 * (to - from));
        for (size_t i = from; i < to; ++i) {
            const TStoredExtension& e = extensions[i];
            const size_t n = values.size();
            sql += (i > from ? ", ($" : "($") + std::to_string(n + 1) + ", $" +
                   std::to_string(n + 2) + ", $" + std::to_string(n + 3) + ", $" +
                   std::to_string(n + 4) + ")";
            values.insert(values.end(), {id, TStoreValue::Bytes(e.Ext), e.Size, e.Files});
        }
        FDb->Exec(sql, values);
    }
}

void TScanStore::StoreScanFile(int64_t id, const TScanToStore& scan) {
    if (scan.Upload == 0 && scan.ScanFile.empty()) return;
    const int64_t upload = scan.Upload != 0 ? scan.Upload : NewUpload();
    int64_t part = scan.UploadedParts;
    for (size_t at = 0; at < scan.ScanFile.size(); at += kScanFilePart, ++part)
        StorePart(upload, part, std::string_view(scan.ScanFile).substr(at, kScanFilePart));
    if (FDb->Query("UPDATE uploads SET scan = $1 WHERE id = $2 AND scan IS NULL RETURNING id",
                   {id, upload})
            .empty())
        throw TStoreError(Name() +
                          ": cannot store the scan: the parts of its scan file are gone from "
                          "the store (removed by another writer as abandoned)");
}

void TScanStore::SweepUploads() {
    if (!FDb->Writable() || SchemaVersion() < 4) return;
    const std::string host = ThisHostName();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<int64_t> gone;
    for (const TStoreRow& row :
         FDb->Query("SELECT id, host, pid, started FROM uploads WHERE scan IS NULL")) {
        const auto pid = static_cast<pid_t>(row[2].AsInt());
        const bool ownerGone =
            row[1].Str == host && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
        if (ownerGone || row[3].AsInt() < now - kUploadLifetime) gone.push_back(row[0].AsInt());
    }
    if (gone.empty()) return;
    InTransaction(*FDb, [&] {
        for (const int64_t upload : gone)
            FDb->Exec(kRemoveUntaken, {upload});
    });
    FDb->Shrink();
}

std::optional<TStoredScan> TScanStore::Newest(const std::string& host, const std::string& folder,
                                              std::optional<int64_t> time) {
    const auto rows =
        FDb->Query(std::string("SELECT ") + kScanColumns +
                       " FROM scans WHERE host = $1 AND folder = $2 AND started <= $3"
                       " ORDER BY started DESC, id DESC LIMIT 1",
                   {TStoreValue::Text(host), TStoreValue::Bytes(folder), time.value_or(INT64_MAX)});
    if (rows.empty()) return std::nullopt;
    return ScanOfRow(rows[0]);
}

std::vector<TStoredScan> TScanStore::NewestOfEach() {
    return ScansOfRows(FDb->Query(std::string("SELECT ") + kScanColumns +
                                  " FROM scans WHERE id IN (" + kNewestIds +
                                  ") ORDER BY host, folder"));
}

std::vector<TScanStore::TFleetFolder> TScanStore::LargestFolders(int limit) {
    // Largest first, then by host, path and scanned folder: a heap of the
    // best limit so far, its worst on top, so that only those are copied.
    const auto before = [](const TFleetFolder& a, const TFleetFolder& b) {
        if (a.Size != b.Size) return a.Size > b.Size;
        if (a.Host != b.Host) return a.Host < b.Host;
        if (a.Path != b.Path) return a.Path < b.Path;
        return a.Folder < b.Folder;
    };
    std::vector<TFleetFolder> r;
    if (limit == 0) return r;
    const size_t most = limit < 0 ? SIZE_MAX : static_cast<size_t>(limit);
    for (const TStoredScan& s : NewestOfEach())
        EachFolder(s.Id, [&](std::string_view path, int64_t size, int64_t) {
            if (r.size() == most) {
                const TFleetFolder& worst = r.front();
                if (size < worst.Size ||
                    (size == worst.Size &&
                     !before({s.Host, s.Folder, std::string(path), size}, worst)))
                    return;
                std::pop_heap(r.begin(), r.end(), before);
                r.pop_back();
            }
            r.push_back({s.Host, s.Folder, std::string(path), size});
            std::push_heap(r.begin(), r.end(), before);
        });
    std::sort_heap(r.begin(), r.end(), before);
    return r;
}

void TScanStore::Remove(int64_t id) {
    // A folder set goes with its scan (ON DELETE CASCADE); rows have no key.
    if (SchemaVersion() < 3) FDb->Exec("DELETE FROM folders WHERE scan = $1", {id});
    FDb->Exec("DELETE FROM scans WHERE id = $1", {id});
}

bool TScanStore::Forget(int64_t id) {
    const bool found = InTransaction(*FDb, [&] {
        if (FDb->Query("SELECT id FROM scans WHERE id = $1", {id}).empty()) return false;
        Remove(id);
        return true;
    });
    if (found) FDb->Shrink();
    return found;
}

int64_t TScanStore::Keep(int64_t n) {
    return KeepWhere("", {n});
}

int64_t TScanStore::Keep(int64_t n, const std::string& host, const std::string& folder) {
    return KeepWhere(" WHERE host = $2 AND folder = $3",
                     {n, TStoreValue::Text(host), TStoreValue::Bytes(folder)});
}

int64_t TScanStore::KeepWhere(const std::string& where, const TStoreParams& values) {
    const int64_t gone = InTransaction(*FDb, [&] {
        // The ids first: a scan that another writer adds meanwhile moves the
        // ranks, and must not take another scan's folders with it.
        const auto ids =
            FDb->Query("SELECT id FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY host, folder"
                       " ORDER BY started DESC, id DESC) AS n FROM scans" +
                           where + ") ranked WHERE n > $1",
                       values);
        for (const TStoreRow& row : ids)
            Remove(row[0].AsInt());
        return static_cast<int64_t>(ids.size());
    });
    if (gone > 0) FDb->Shrink();
    return gone;
}

std::string ThisHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}
