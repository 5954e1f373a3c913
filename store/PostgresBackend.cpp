// The PostgreSQL back end: the shared catalogue that many machines write to
// at once. Each store is one transaction of its own connection, so writers
// never see each other's half-made scans; folder rows go in with a binary
// COPY. Passwords come only through libpq's own means (the URI, ~/.pgpass,
// PGPASSWORD) and never reach a message: the store is named by its URI with
// the password masked.
#include "store/StoreBackend.h"

#include <cstring>
#include <libpq-fe.h>

namespace {

// The type number PQftype reports for a bytea column. Run compares against it to pick out the
// columns whose text form needs FromHex.
constexpr unsigned kByteaOid = 17;

// Takes either case. A character that is no hex digit counts as 0 and raises no error.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// bytea in the text result form: "\x" and two hex digits a byte.
std::string FromHex(const char* s, size_t n) {
    std::string r;
    // Anything without the "\x" prefix is handed back unchanged. With it, "\x4a6f" becomes the two
    // bytes 0x4a and 0x6f; a lone digit at the end is dropped, since the loop needs a pair.
    if (n < 2 || s[0] != '\\' || s[1] != 'x') return std::string(s, n);
    r.reserve((n - 2) / 2);
    for (size_t i = 2; i + 1 < n; i += 2)
        r += static_cast<char>(Hex(s[i]) << 4 | Hex(s[i + 1]));
    return r;
}

// Appends the low bytes of v, highest first: v = 258 in 4 bytes gives 00 00 01 02. A negative
// int64_t cast to uint64_t keeps its two's complement bits, which is the form a binary COPY wants
// for a BIGINT.
void PutBigEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(v >> (8 * i) & 0xff);
}

// Takes the place of libpq's default processor, which prints the server's notices to stderr.
void IgnoreNotice(void*, const char*) {}

// Owns one connection, which Open must make before anything else is called. Exec and Query both go
// through Run, while InsertFolders and Rollback speak to libpq directly. Errors that are reported
// leave through Fail, which words them and throws.
class TPostgresBackend final : public TStoreBackend {
public:
    explicit TPostgresBackend(const std::string& uri) : FName(RedactedLocation(uri)) {}
    ~TPostgresBackend() override {
        if (FConn) PQfinish(FConn);
    }

    void Open(const std::string& uri) {
        // PQconnectdb gives a connection object even when connecting fails; null means only that
        // memory ran out. The failed object still carries the error text and still needs the
        // destructor's PQfinish.
        FConn = PQconnectdb(uri.c_str());
        if (!FConn) throw TStoreError(FName + ": cannot connect: out of memory");
        // Passing refused keeps Fail from calling this a lost connection, though the status is
        // CONNECTION_BAD here too.
        if (PQstatus(FConn) != CONNECTION_OK) Fail("cannot connect", nullptr, true);
        PQsetNoticeProcessor(FConn, IgnoreNotice, nullptr);
    }

    const std::string& Name() const override { return FName; }

    void Exec(const std::string& sql, const TStoreParams& params = {}) override {
        Run(sql, params, nullptr);
    }
    std::vector<TStoreRow> Query(const std::string& sql, const TStoreParams& params = {}) override {
        std::vector<TStoreRow> rows;
        Run(sql, params, &rows);
        return rows;
    }

    void Begin() override { Exec("BEGIN"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() noexcept override {
        // Nothing is sent when the connection is broken, as the server drops an open transaction
        // with its session, or when no transaction is open. PQstatus also answers CONNECTION_BAD
        // for a null FConn. The result of the ROLLBACK is dropped unread because this method
        // cannot throw.
        if (PQstatus(FConn) != CONNECTION_OK || PQtransactionStatus(FConn) == PQTRANS_IDLE) return;
        PQclear(PQexec(FConn, "ROLLBACK"));
    }

    // From the COPY command until its last result is read, the connection is in copy mode and can
    // run no other statement. The server converts nothing in the binary format, so the fields must
    // match the named columns in order and in width.
    void InsertFolders(int64_t scan, const std::vector<TStoreFolderRow>& rows) override {
        PGresult* res =
            PQexec(FConn, "COPY folders (scan, path, size, files) FROM STDIN (FORMAT binary)");
        if (PQresultStatus(res) != PGRES_COPY_IN) Fail("cannot store the folders", res);
        PQclear(res);
        // The length is given because the signature ends in a zero byte, which a plain C string
        // would lose.
        std::string block("PGCOPY\n\377\r\n\0", 11);
        PutBigEndian(block, 0, 4); // flags
        PutBigEndian(block, 0, 4); // header extension
        for (const TStoreFolderRow& r : rows) {
            // A row is its field count, then a 4-byte length before each field's bytes. That makes
            // 42 bytes plus the path, so 45 for the path "a/b".
            PutBigEndian(block, 4, 2);
            PutBigEndian(block, 8, 4);
            PutBigEndian(block, static_cast<uint64_t>(scan), 8);
            PutBigEndian(block, r.Path.size(), 4);
            block.append(r.Path);
            PutBigEndian(block, 8, 4);
            PutBigEndian(block, static_cast<uint64_t>(r.Size), 8);
            PutBigEndian(block, 8, 4);
            PutBigEndian(block, static_cast<uint64_t>(r.Files), 8);
            // Bounds the memory used: a block goes out once it reaches 1 MiB, overshooting by at
            // most one row, and Send empties it for the next rows.
            if (block.size() >= (1 << 20)) Send(block);
        }
        // The end marker is a 16-bit -1 where the next row's field count would stand.
        PutBigEndian(block, 0xffff, 2);
        Send(block);
        // A null message ends the copy normally; a text here would make the server fail it.
        // Success only means the end was queued, and whether the rows were taken shows in the
        // result read next.
        if (PQputCopyEnd(FConn, nullptr) != 1) Fail("cannot store the folders", nullptr);
        res = PQgetResult(FConn);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!ok) Fail("cannot store the folders", res);
        PQclear(res);
        // libpq counts a command as finished only when PQgetResult returns null, so the results
        // are drained before the next statement.
        while ((res = PQgetResult(FConn)) != nullptr)
            PQclear(res);
    }

    bool HasTable(const std::string& name) override {
        // Limited to the current schema, so a table of the same name elsewhere does not count. The
        // match is exact, and PostgreSQL folds unquoted names to lower case when it creates a
        // table.
        return !Query(
                    "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                    "AND table_name = $1",
                    {TStoreValue::Text(name)})
                    .empty();
    }

    // Writers that find a store without its tables would all make them.
    void LockSchema() override { Exec("SELECT pg_advisory_xact_lock(5163121034)"); }

    void Shrink() override {} // autovacuum gives the space back to the table

    void KeepAsGiven(const std::string& table, const std::string& column) override {
        // EXTERNAL lets large values move out of line but never compresses them; it applies to
        // values written from then on. Identifiers cannot be bound as parameters, so both names
        // are spliced into the statement as they stand.
        Exec("ALTER TABLE " + table + " ALTER COLUMN " + column + " SET STORAGE EXTERNAL");
    }

private:
    void Send(std::string& block) {
        if (PQputCopyData(FConn, block.data(), static_cast<int>(block.size())) != 1)
            Fail("cannot store the folders", nullptr);
        block.clear();
    }

    // Takes over res and clears it, so callers must not. The message and the SQLSTATE are
    // therefore read first, and a null res falls back on the connection's own message.
    [[noreturn]] void Fail(const std::string& what, PGresult* res, bool refused = false) {
        std::string raw = res ? PQresultErrorMessage(res) : "";
        if (raw.empty()) raw = PQerrorMessage(FConn);
        // A server's own errors carry a SQLSTATE; libpq's about a connection
        // that broke do not, and may come before the status says so.
        const bool lost = !refused && (PQstatus(FConn) == CONNECTION_BAD ||
                                       (res && !PQresultErrorField(res, PG_DIAG_SQLSTATE)));
        if (res) PQclear(res);
        std::string why;
        // Folds the message into one line: line ends and tabs become spaces, runs of spaces shrink
        // to one and the ends are trimmed, so "ERROR:  bad\n" becomes "ERROR: bad".
        for (char ch : raw) {
            if (ch == '\n' || ch == '\t') ch = ' ';
            if (ch != ' ' || (!why.empty() && why.back() != ' ')) why += ch;
        }
        while (!why.empty() && why.back() == ' ')
            why.pop_back();
        if (lost)
            why = "the connection to the server was lost" + (why.empty() ? "" : " (" + why + ")");
        throw TStoreError(FName + ": " + what + (why.empty() ? "" : ": " + why), refused);
    }

    void Run(const std::string& sql, const TStoreParams& params, std::vector<TStoreRow>* rows) {
        const std::string text =
            SpellSql(sql, "BYTEA", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", false);
        // Holds the digits that values points to. It gets its full size at once because a
        // reallocation could move short strings and leave those pointers dangling.
        std::vector<std::string> ints(params.size());
        std::vector<const char*> values(params.size());
        // Both start as zeros, and format 0 means text. libpq ignores the length of a text
        // parameter and reads up to its zero byte; only svBytes sets a length and the binary
        // format.
        std::vector<int> lengths(params.size()), formats(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const TStoreValue& v = params[i];
            switch (v.Kind) {
            case TStoreValue::svNull:
                values[i] = nullptr;
                break;
            case TStoreValue::svInt:
                ints[i] = std::to_string(v.Int);
                values[i] = ints[i].c_str();
                break;
            case TStoreValue::svText:
                values[i] = v.Str.c_str();
                break;
            case TStoreValue::svBytes:
                values[i] = v.View().data();
                lengths[i] = static_cast<int>(v.View().size());
                formats[i] = 1;
                break;
            }
        }
        // Without parameter types the server infers them from the statement. The final 0 asks for
        // text results, so a BIGINT comes back as a Text value of its decimal digits.
        PGresult* res = PQexecParams(FConn, text.c_str(), static_cast<int>(params.size()), nullptr,
                                     values.data(), lengths.data(), formats.data(), 0);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Fail(sql.rfind("SELECT", 0) == 0 ? "cannot read the store" : "cannot write the store",
                 res);
        if (rows) {
            const int n = PQntuples(res), columns = PQnfields(res);
            rows->reserve(n);
            for (int r = 0; r < n; ++r) {
                TStoreRow row;
                row.reserve(columns);
                for (int c = 0; c < columns; ++c) {
                    // PQgetvalue gives an empty string for NULL as well, so only this test tells
                    // the two apart.
                    if (PQgetisnull(res, r, c)) {
                        row.emplace_back();
                        continue;
                    }
                    const char* s = PQgetvalue(res, r, c);
                    const size_t len = PQgetlength(res, r, c);
                    row.push_back(PQftype(res, c) == kByteaOid
                                      ? TStoreValue::Bytes(FromHex(s, len))
                                      : TStoreValue::Text(std::string_view(s, len)));
                }
                rows->push_back(std::move(row));
            }
        }
        PQclear(res);
    }

    std::string FName;
    PGconn* FConn = nullptr;
};

} // namespace

std::unique_ptr<TStoreBackend> OpenPostgresBackend(const std::string& uri,
                                                   const TStoreOpenOptions&) {
    // The backend is owned before it connects, so when Open throws, the destructor still frees the
    // connection.
    auto backend = std::make_unique<TPostgresBackend>(uri);
    backend->Open(uri);
    return backend;
}
