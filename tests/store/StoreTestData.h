// Scans for the store's tests: made up (many folders, no disk) or from a
// real tree scanned by the engine, and the store each binary tests
// (NewStoreLocation: a fresh SQLite file or PostgreSQL database).
#pragma once

#include "scan/FolderAndExtInfo.h"
#include "store/ScanStore.h"

#include "TempTree.h"

#include <string>
#include <vector>

std::string NewStoreLocation();

// folders folders below "/data/<host>", sizes made from seed.
TScanToStore FakeScan(const std::string& host, const std::string& folder, int64_t started,
                      int folders, int64_t seed);

// Scans root with the engine and makes what the store keeps of it; with
// packLater its folders are packed from info when it is stored; with
// uploadTo its scan file goes into that store while the walk runs, and the
// caller stores the scan or abandons its upload (TScanStore::AbandonUpload).
TScanToStore ScanForStore(TFolderAndExtInfo& info, const std::string& root, int64_t started,
                          bool packLater = false, TScanStore* uploadTo = nullptr);

// folders folders d0, d1 ... in tree, each of files files with names of 200
// random letters and digits (made from seed), which a scan file cannot
// pack: about 150 bytes of it each.
void AddFilesThatDoNotPack(TempTree& tree, int folders, int files, unsigned seed);

// Every list the window shows of a scan, as one text: the folders with
// their sizes, the whole scan's extensions, each folder's extensions and
// each extension's files.
std::string AllLists(const TFolderAndExtInfo& info);

// Rows of a table in the store, any scan.
int64_t RowCount(TScanStore& store, const std::string& table);
// Scan files kept, whole or in parts, and uploads that no scan took.
int64_t ScanFileCount(TScanStore& store);
// Folders kept in the store, of every folder set (those of no scan too).
int64_t StoredFolderCount(TScanStore& store);
// The folders of a scan made to be stored, whether listed or packed.
std::vector<TStoredFolder> FoldersMade(const TScanToStore& scan);
