// The narrow face of a database engine that the scan store speaks through:
// statements with bound parameters, rows of values, transactions and a bulk
// load of folder rows. TScanStore owns one back end and writes its SQL once;
// each back end owns its connection and turns the few dialect marks into its
// own spelling (see Dialect).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Every failure of a store: its message names the store and says why.
// Refused marks a store that is not ours or is of a newer version, which a
// caller reports as bad input (exit status 2) rather than as a fault.
class TStoreError : public std::runtime_error {
public:
    explicit TStoreError(const std::string& message, bool refused = false)
        : std::runtime_error(message), FRefused(refused) {}
    bool Refused() const { return FRefused; }

private:
    bool FRefused;
};

// A parameter or a column's value. Bytes are kept apart from text so that a
// path reaches the database as a BLOB / bytea, never re-encoded.
struct TStoreValue {
    enum TKind { svNull, svInt, svText, svBytes };
    TKind Kind = svNull;
    int64_t Int = 0;
    std::string Str; // text or bytes

    TStoreValue() = default;
    TStoreValue(int64_t v) : Kind(svInt), Int(v) {}
    TStoreValue(int v) : Kind(svInt), Int(v) {}
    TStoreValue(bool v) : Kind(svInt), Int(v ? 1 : 0) {}
    static TStoreValue Text(std::string_view s) { return Make(svText, s); }
    static TStoreValue Bytes(std::string_view s) { return Make(svBytes, s); }
    // A parameter's bytes that the caller keeps until the statement has run:
    // a scan file of megabytes is bound where it is, not copied.
    static TStoreValue BytesAt(std::string_view s) {
        TStoreValue v;
        v.Kind = svBytes;
        v.FAt = s;
        v.FAtGiven = true;
        return v;
    }

    bool IsNull() const { return Kind == svNull; }
    // A text or bytes value, wherever it is kept.
    std::string_view View() const { return FAtGiven ? FAt : std::string_view(Str); }
    // An integer column, whichever form the engine gave it in.
    int64_t AsInt() const;

private:
    std::string_view FAt;
    bool FAtGiven = false;

    static TStoreValue Make(TKind kind, std::string_view s) {
        TStoreValue v;
        v.Kind = kind;
        v.Str = s;
        return v;
    }
};

using TStoreRow = std::vector<TStoreValue>;
using TStoreParams = std::vector<TStoreValue>;

// A folder row for the bulk load.
struct TStoreFolderRow {
    std::string_view Path;
    int64_t Size;
    int64_t Files;
};

class TStoreBackend {
public:
    virtual ~TStoreBackend() = default;

    // The store as messages name it: a file name, or a URI without its password.
    virtual const std::string& Name() const = 0;
    // False for a store that can only be read (a file without write access).
    virtual bool Writable() const { return true; }
    // SQL here is written once for both engines: parameters as $1, $2 ...;
    // {blob} for a bytes column type and {id} for a generated key column.
    virtual void Exec(const std::string& sql, const TStoreParams& params = {}) = 0;
    virtual std::vector<TStoreRow> Query(const std::string& sql,
                                         const TStoreParams& params = {}) = 0;
    // A write transaction; Begin waits for other writers (busy timeout).
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // Inserts rows (scan, path, size, files) into folders, inside the open
    // transaction.
    virtual void InsertFolders(int64_t scan, const std::vector<TStoreFolderRow>& rows) = 0;
    // Whether the schema table exists (a store made by us, at any version).
    virtual bool HasTable(const std::string& name) = 0;
    // Serialises schema changes of writers that open the store at once;
    // inside the open transaction.
    virtual void LockSchema() = 0;
    // After rows were deleted: gives the freed space back where the engine can.
    virtual void Shrink() = 0;
    // Writes what a log kept apart from the store holds back into it, where
    // the engine leaves that to its caller.
    virtual void WriteBack() {}
    // A bytes column whose values come compressed: where the engine would
    // try to compress them again (PostgreSQL), it is told not to.
    virtual void KeepAsGiven(const std::string& /*table*/, const std::string& /*column*/) {}
    // Called when opening failed: a store that this open made (a SQLite
    // file) is removed when the back end goes, so that none is left half made.
    virtual void DiscardIfMade() noexcept {}
};

struct TStoreOpenOptions {
    // SQLite: how long a writer waits for another to finish.
    int BusyTimeoutMs = 5000;
    // A missing SQLite file is created (mode 0600, its folder 0700).
    bool Create = true;
};

// "postgresql://..." or "postgres://..." (a libpq URI) goes to PostgreSQL;
// anything else is a SQLite file.
bool IsPostgresLocation(std::string_view where);

std::unique_ptr<TStoreBackend> OpenSqliteBackend(const std::string& path,
                                                 const TStoreOpenOptions& options);
std::unique_ptr<TStoreBackend> OpenPostgresBackend(const std::string& uri,
                                                   const TStoreOpenOptions& options);
// The SQL of a back end: {blob} and {id} replaced by that back end's type
// names blob and id, and $N written ?N when questionMarks (the same numbers,
// bound by index).
std::string SpellSql(const std::string& sql, const char* blob, const char* id, bool questionMarks);
// The URI as it may be shown: any password in it replaced by mask. An
// empty password is none to libpq, which then looks in ~/.pgpass.
std::string RedactedLocation(std::string_view where, std::string_view mask = "***");
