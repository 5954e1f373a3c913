// What the stored scans answer: how two scans of a folder differ, and the
// state of a fleet of machines. Both read through TScanStore and own only
// the results they give.
#pragma once

#include "store/ScanStore.h"

#include <optional>
#include <string>
#include <vector>

struct TFolderChange {
    std::string Path; // relative to the scanned folder
    int64_t Then = 0, Now = 0;
    int64_t Change() const { return Now - Then; }
    // Percent of Then; absent when Then is 0.
    std::optional<double> Percent() const;
};

struct TScanComparison {
    TStoredScan Then, Now;
    std::vector<TFolderChange> Grew;     // largest growth first
    std::vector<TFolderChange> Shrank;   // largest loss first
    std::vector<TFolderChange> Appeared; // largest first (Then 0)
    std::vector<TFolderChange> Vanished; // largest first (Now 0)
    std::vector<TFolderChange> Types;    // extensions that grew, largest growth first
};

// Compares two stored scans, each list cut to top entries (-1: all).
// Scans counted another way (disk use against apparent size, links once
// against at every name) are refused: TStoreError with Refused() and the
// reason.
TScanComparison CompareScans(TScanStore& store, int64_t then, int64_t now, int top = 20);

struct THostGrowth {
    std::string Host;
    int64_t Then = 0, Now = 0;
    int64_t Change() const { return Now - Then; }
};

struct TFleetReport {
    std::vector<TStoredScan> Newest; // of each host and folder, by host and folder
    std::vector<TScanStore::TFleetFolder> Largest;
    // Present when a time was given: per host, the sum over its folders of the
    // newest total now against the newest at or before the time (or, for a
    // folder first scanned after it, its first scan). Largest growth first.
    std::vector<THostGrowth> Growth;
};

TFleetReport MakeFleetReport(TScanStore& store, std::optional<int64_t> since, int top = 20);

// "@2026-12-01", "@2026-12-01 08:30", "@2026-12-01T08:30:15" in local time,
// or a bare number of seconds since 1970 after the '@'. False for anything else.
bool ParseStoreDate(std::string_view text, int64_t& time);
