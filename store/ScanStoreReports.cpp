#include "store/ScanStoreReports.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <unordered_map>

namespace {

std::string CountedAs(const TStoredScan& s) {
    return std::string(s.DiskUsage ? "disk use" : "apparent sizes") +
           (s.CountLinks ? ", hard links at every name" : ", hard links once");
}

template <class TLess> void Cut(std::vector<TFolderChange>& v, int top, TLess less) {
    std::sort(v.begin(), v.end(), [&](const TFolderChange& a, const TFolderChange& b) {
        if (less(a, b)) return true;
        if (less(b, a)) return false;
        return a.Path < b.Path;
    });
    if (top >= 0 && v.size() > static_cast<size_t>(top)) v.resize(static_cast<size_t>(top));
}

} // namespace

std::optional<double> TFolderChange::Percent() const {
    if (Then == 0) return std::nullopt;
    return 100.0 * static_cast<double>(Change()) / static_cast<double>(Then);
}

TScanComparison CompareScans(TScanStore& store, int64_t then, int64_t now, int top) {
    TScanComparison r;
    const auto get = [&](int64_t id) {
        auto s = store.Scan(id);
        if (!s) throw TStoreError(store.Name() + ": no stored scan " + std::to_string(id), true);
        return *s;
    };
    r.Then = get(then);
    r.Now = get(now);
    if (r.Then.DiskUsage != r.Now.DiskUsage || r.Then.CountLinks != r.Now.CountLinks)
        throw TStoreError(store.Name() + ": scans " + std::to_string(then) + " and " +
                              std::to_string(now) + " cannot be compared: scan " +
                              std::to_string(then) + " counted " + CountedAs(r.Then) + ", scan " +
                              std::to_string(now) + " " + CountedAs(r.Now),
                          true);
    std::unordered_map<std::string, int64_t> before;
    for (TStoredFolder& f : store.Folders(then))
        before.emplace(std::move(f.Path), f.Size);
    for (TStoredFolder& f : store.Folders(now)) {
        const auto it = before.find(f.Path);
        if (it == before.end()) {
            r.Appeared.push_back({std::move(f.Path), 0, f.Size});
            continue;
        }
        if (f.Size > it->second)
            r.Grew.push_back({f.Path, it->second, f.Size});
        else if (f.Size < it->second)
            r.Shrank.push_back({f.Path, it->second, f.Size});
        before.erase(it);
    }
    for (auto& [path, size] : before)
        r.Vanished.push_back({path, size, 0});
    Cut(r.Grew, top, [](auto& a, auto& b) { return a.Change() > b.Change(); });
    Cut(r.Shrank, top, [](auto& a, auto& b) { return a.Change() < b.Change(); });
    Cut(r.Appeared, top, [](auto& a, auto& b) { return a.Now > b.Now; });
    Cut(r.Vanished, top, [](auto& a, auto& b) { return a.Then > b.Then; });

    std::map<std::string, TFolderChange> types;
    for (const TStoredExtension& e : store.Extensions(then))
        types[e.Ext].Then = e.Size;
    for (const TStoredExtension& e : store.Extensions(now))
        types[e.Ext].Now = e.Size;
    for (auto& [ext, change] : types) {
        if (change.Change() <= 0) continue;
        change.Path = ext;
        r.Types.push_back(change);
    }
    Cut(r.Types, top, [](auto& a, auto& b) { return a.Change() > b.Change(); });
    return r;
}

TFleetReport MakeFleetReport(TScanStore& store, std::optional<int64_t> since, int top) {
    TFleetReport r;
    r.Newest = store.NewestOfEach();
    r.Largest = store.LargestFolders(top);
    if (!since) return r;
    // Per host and folder: the newest scan at or before the time, else the
    // first one after it. History is newest first.
    std::map<std::pair<std::string, std::string>, TStoredScan> baseline;
    for (const TStoredScan& s : store.History()) {
        auto [it, made] = baseline.try_emplace({s.Host, s.Folder}, s);
        if (!made && it->second.Started > *since) it->second = s;
    }
    std::map<std::string, THostGrowth> hosts;
    for (const TStoredScan& s : r.Newest) {
        THostGrowth& h = hosts[s.Host];
        h.Host = s.Host;
        h.Now += s.Total;
        h.Then += baseline.at({s.Host, s.Folder}).Total;
    }
    for (auto& [host, growth] : hosts)
        r.Growth.push_back(growth);
    std::stable_sort(
        r.Growth.begin(), r.Growth.end(),
        [](const THostGrowth& a, const THostGrowth& b) { return a.Change() > b.Change(); });
    if (top >= 0 && r.Growth.size() > static_cast<size_t>(top))
        r.Growth.resize(static_cast<size_t>(top));
    return r;
}

bool ParseStoreDate(std::string_view text, int64_t& time) {
    if (text.empty() || text[0] != '@') return false;
    const std::string s(text.substr(1));
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 19) {
        time = std::stoll(s);
        return true;
    }
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    char sep = 0;
    int used = 0;
    const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &y, &mo, &d, &used, &sep,
                              &h, &mi, &used, &se, &used);
    const bool fits = (n == 3 || (n >= 6 && (sep == ' ' || sep == 'T'))) &&
                      static_cast<size_t>(used) == s.size() && mo >= 1 && mo <= 12 && d >= 1 &&
                      d <= 31 && h <= 23 && mi <= 59 && se <= 60 && h >= 0 && mi >= 0 && se >= 0;
    if (!fits) return false;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != d) return false;
    time = static_cast<int64_t>(t);
    return true;
}
