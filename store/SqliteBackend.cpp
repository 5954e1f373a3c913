// The SQLite back end: one file, WAL so that a reader never waits for the
// writer, a busy timeout so that two writers (the window and quorvix-scan)
// take turns instead of failing, incremental vacuum so that pruning shrinks
// the file.
#include "store/StoreBackend.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folders up to the store's own with mode 0700 where missing.
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

// A file: URI, so that ?immutable=1 can follow; the path's bytes escaped
// where a URI would read them otherwise.
std::string FileUri(const std::string& path) {
    static const char kHex[] = "0123456789abcdef";
    // "file://" and an absolute path: a path that starts "//" is no host.
    std::string r = !path.empty() && path[0] == '/' ? "file://" : "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        } else
            r += static_cast<char>(c);
    }
    return r;
}

class TSqliteBackend final : public TStoreBackend {
public:
    explicit TSqliteBackend(const std::string& path) : FName(path) {}

    // Apart from the constructor, so that the destructor closes what a
    // failure here leaves open.
    void Open(const std::string& path, const TStoreOpenOptions& options) {
        struct stat st;
        const bool exists = ::stat(path.c_str(), &st) == 0;
        if (!exists && !options.Create) Fail("no such store", true);
        if (exists && !S_ISREG(st.st_mode)) Fail("not a file", true);
        if (!exists) {
            MakeFolders(path);
            // The file names in a store are private: made 0600 before SQLite
            // opens it (its -wal and -shm files take the same mode).
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                throw TStoreError(FName + ": cannot create the store: " + std::strerror(errno));
            if (fd >= 0) ::close(fd);
        }
        FCreated = !exists;
        // A writer needs the -wal and -shm files beside the store: in a
        // folder it cannot write they must be there already.
        const std::string folder = path.substr(0, path.find_last_of('/') + 1);
        const bool logsThere = ::access((path + "-wal").c_str(), W_OK) == 0 &&
                               ::access((path + "-shm").c_str(), W_OK) == 0;
        FReadOnly = ::access(path.c_str(), W_OK) != 0 ||
                    (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 && !logsThere);
        int flags = (FReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
        // Nobody can be writing a store whose log cannot be made: read as it
        // is, without the -shm file that a reader would otherwise create.
        const bool frozen = FReadOnly && ::access((path + "-wal").c_str(), F_OK) != 0 &&
                            ::access((path + "-shm").c_str(), F_OK) != 0 &&
                            ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0;
        const std::string uri = FileUri(path) + (frozen ? "?immutable=1" : "");
        if (sqlite3_open_v2(uri.c_str(), &FDb, flags, nullptr) != SQLITE_OK) Fail("cannot open");
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_busy_timeout(FDb, options.BusyTimeoutMs);
        // Reading the header first: a file that is not SQLite's is refused
        // before anything could be written to it.
        Query("SELECT count(*) FROM sqlite_master");
        if (!FReadOnly) {
            if (Query("SELECT count(*) FROM sqlite_master")[0][0].AsInt() == 0) {
                // A new store: pages of 16 KiB take a scan file of megabytes
                // in a quarter of the writes (a scan of 100,000 folders took
                // 1.7 times as long to store with 4 KiB pages).
                Exec("PRAGMA page_size = 16384");
                Exec("PRAGMA auto_vacuum = INCREMENTAL");
            }
            Query("PRAGMA journal_mode = WAL");
            Exec("PRAGMA synchronous = NORMAL");
        }
        Exec("PRAGMA foreign_keys = ON");
    }

    ~TSqliteBackend() override {
        for (auto& s : FCache)
            sqlite3_finalize(s.second);
        sqlite3_close_v2(FDb);
        if (FDiscard)
            for (const char* end : {"", "-wal", "-shm"})
                ::unlink((FName + end).c_str());
    }

    void DiscardIfMade() noexcept override { FDiscard = FCreated; }

    const std::string& Name() const override { return FName; }
    bool Writable() const override { return !FReadOnly; }

    void Exec(const std::string& sql, const TStoreParams& params = {}) override {
        Run(sql, params, nullptr);
    }

    std::vector<TStoreRow> Query(const std::string& sql, const TStoreParams& params = {}) override {
        std::vector<TStoreRow> rows;
        Run(sql, params, &rows);
        return rows;
    }

    void Begin() override {
        if (FReadOnly) Fail("cannot write the store", false, SQLITE_READONLY);
        // IMMEDIATE takes the write lock now, so that the busy timeout covers
        // the whole wait instead of a deadlock showing up at the first write.
        Exec("BEGIN IMMEDIATE");
    }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() noexcept override {
        if (!sqlite3_get_autocommit(FDb)) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void InsertFolders(int64_t scan, const std::vector<TStoreFolderRow>& rows) override {
        sqlite3_stmt* st =
            Prepare("INSERT INTO folders (scan, path, size, files) VALUES (?1, ?2, ?3, ?4)");
        for (const TStoreFolderRow& r : rows) {
            sqlite3_bind_int64(st, 1, scan);
            sqlite3_bind_blob64(st, 2, r.Path.data(), r.Path.size(), SQLITE_STATIC);
            sqlite3_bind_int64(st, 3, r.Size);
            sqlite3_bind_int64(st, 4, r.Files);
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) Fail("cannot store the folders", false, rc);
        }
        sqlite3_clear_bindings(st);
    }

    bool HasTable(const std::string& name) override {
        return !Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1",
                      {TStoreValue::Text(name)})
                    .empty();
    }

    void LockSchema() override {} // BEGIN IMMEDIATE holds the one write lock

    void Shrink() override {
        Exec("PRAGMA incremental_vacuum");
        // The freed pages leave the file only when the log is written back.
        Query("PRAGMA wal_checkpoint(TRUNCATE)");
    }

    // Without waiting for readers: what they still read stays in the log.
    void WriteBack() override { Query("PRAGMA wal_checkpoint(PASSIVE)"); }

private:
    [[noreturn]] void Fail(const std::string& what, bool refused = false, int rc = 0) {
        std::string why;
        if (rc == 0 && FDb) rc = sqlite3_extended_errcode(FDb);
        switch (rc & 0xff) {
        case SQLITE_NOTADB:
            why = "not a Quorvix store (not an SQLite database, or a damaged one)";
            refused = true;
            break;
        case SQLITE_CORRUPT:
            why = "the store is damaged";
            refused = true;
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            why = "the store is locked by another program (gave up waiting)";
            break;
        case SQLITE_READONLY:
            why = "the store is read-only";
            break;
        case SQLITE_FULL:
            why = "no space left on the store's disk";
            break;
        case SQLITE_CANTOPEN:
            why = "cannot open the store file";
            break;
        default:
            if (rc != 0 && FDb) why = sqlite3_errmsg(FDb);
        }
        // A file that is not a store is named with the reason alone.
        if (refused && !why.empty()) throw TStoreError(FName + ": " + why, true);
        throw TStoreError(FName + ": " + what + (why.empty() ? "" : ": " + why), refused);
    }

    static const char* Doing(const std::string& sql) {
        return sql.rfind("SELECT", 0) == 0 ? "cannot read the store" : "cannot write the store";
    }

    sqlite3_stmt* Prepare(const std::string& sql) {
        for (auto& s : FCache)
            if (s.first == sql) return s.second;
        sqlite3_stmt* st = nullptr;
        const std::string text = SpellSql(sql, "BLOB", "INTEGER PRIMARY KEY AUTOINCREMENT", true);
        if (sqlite3_prepare_v2(FDb, text.c_str(), -1, &st, nullptr) != SQLITE_OK) Fail(Doing(sql));
        FCache.emplace_back(sql, st);
        return st;
    }

    void Run(const std::string& sql, const TStoreParams& params, std::vector<TStoreRow>* rows) {
        sqlite3_stmt* st = Prepare(sql);
        for (size_t i = 0; i < params.size(); ++i) {
            const TStoreValue& v = params[i];
            const int n = static_cast<int>(i + 1);
            switch (v.Kind) {
            case TStoreValue::svNull:
                sqlite3_bind_null(st, n);
                break;
            case TStoreValue::svInt:
                sqlite3_bind_int64(st, n, v.Int);
                break;
            case TStoreValue::svText:
                sqlite3_bind_text64(st, n, v.Str.data(), v.Str.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            case TStoreValue::svBytes:
                sqlite3_bind_blob64(st, n, v.View().data(), v.View().size(), SQLITE_STATIC);
                break;
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!rows) continue;
            TStoreRow row;
            const int columns = sqlite3_column_count(st);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_NULL:
                    row.emplace_back();
                    break;
                case SQLITE_BLOB: {
                    const void* p = sqlite3_column_blob(st, c);
                    row.push_back(TStoreValue::Bytes(std::string_view(
                        static_cast<const char*>(p), sqlite3_column_bytes(st, c))));
                    break;
                }
                default: {
                    const unsigned char* p = sqlite3_column_text(st, c);
                    row.push_back(TStoreValue::Text(std::string_view(
                        reinterpret_cast<const char*>(p), sqlite3_column_bytes(st, c))));
                }
                }
            }
            rows->push_back(std::move(row));
        }
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE) Fail(Doing(sql), false, rc);
    }

    std::string FName;
    sqlite3* FDb = nullptr;
    bool FReadOnly = false;
    bool FCreated = false, FDiscard = false;
    std::vector<std::pair<std::string, sqlite3_stmt*>> FCache;
};

} // namespace

std::unique_ptr<TStoreBackend> OpenSqliteBackend(const std::string& path,
                                                 const TStoreOpenOptions& options) {
    auto backend = std::make_unique<TSqliteBackend>(path);
    try {
        backend->Open(path, options);
    } catch (...) {
        backend->DiscardIfMade();
        throw;
    }
    return backend;
}
