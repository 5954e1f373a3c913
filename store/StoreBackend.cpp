#include "store/StoreBackend.h"

#include <cstdlib>

std::string SpellSql(const std::string& sql, const char* blob, const char* id, bool questionMarks) {
    std::string r;
    r.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i) {
        if (questionMarks && sql[i] == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' &&
            sql[i + 1] <= '9')
            r += '?';
        else if (sql.compare(i, 6, "{blob}") == 0) {
            r += blob;
            i += 5;
        } else if (sql.compare(i, 4, "{id}") == 0) {
            r += id;
            i += 3;
        } else
            r += sql[i];
    }
    return r;
}

int64_t TStoreValue::AsInt() const {
    if (Kind == svInt) return Int;
    if (Kind == svNull) return 0;
    return std::strtoll(Str.c_str(), nullptr, 10);
}

bool IsPostgresLocation(std::string_view where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::string RedactedLocation(std::string_view where, std::string_view mask) {
    std::string r(where);
    if (!IsPostgresLocation(where)) return r;
    // postgresql://user:password@host/...: the part between ':' and '@' of
    // the authority.
    const size_t start = r.find("://") + 3;
    const size_t end = r.find_first_of("/?", start);
    const size_t at = r.rfind('@', end == std::string::npos ? r.size() : end);
    if (at != std::string::npos && at >= start) {
        const size_t colon = r.find(':', start);
        if (colon != std::string::npos && colon < at) r.replace(colon + 1, at - colon - 1, mask);
    }
    // ...?password=secret&...
    for (size_t p = r.find("password="); p != std::string::npos; p = r.find("password=", p + 1)) {
        if (p == 0 || (r[p - 1] != '?' && r[p - 1] != '&')) continue;
        const size_t v = p + 9;
        const size_t e = r.find('&', v);
        r.replace(v, (e == std::string::npos ? r.size() : e) - v, mask);
    }
    return r;
}
