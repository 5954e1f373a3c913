// The store of scans: every scan kept with its folders, its extension
// statistics and its scan file, in SQLite (a file, the default) or in
// PostgreSQL (a catalogue many machines write to). TScanStore owns its back
// end and holds the schema and every query, written once for both engines;
// the reports over stored scans (compare, fleet) are in ScanStoreReports.h.
#pragma once

#include "store/StoreBackend.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One stored scan as history lists it. Times are seconds since 1970 (UTC).
struct TStoredScan {
    int64_t Id = 0;
    std::string Host;
    std::string Folder; // the scanned folder's full path, its bytes as they are
    int64_t Started = 0;
    int64_t Ended = 0;
    bool DiskUsage = false;  // sizes are bytes allocated on disk, not apparent
    bool CountLinks = false; // a file with several names counted at each
    bool Complete = false;   // every folder could be read
    int64_t Total = 0;
    int64_t FolderCount = 0; // below the scanned folder
    int64_t FileCount = 0;
};

// A folder below the scanned one, named by its path relative to it ("a/b").
// Size and Files count everything below it.
struct TStoredFolder {
    std::string Path;
    int64_t Size = 0;
    int64_t Files = 0;
};

struct TStoredExtension {
    std::string Ext; // as the scan spelt it (".txt"; empty for none)
    int64_t Size = 0;
    int64_t Files = 0;
};

struct TScanToStore {
    TStoredScan Scan; // Id is given by the store
    // The folders, as a list or already packed (PackFolderSet, as
    // StoredScanOf makes them): a set that is not empty is stored and the
    // list is not read.
    std::vector<TStoredFolder> Folders;
    std::string FolderSet;
    // Or being packed on a thread of its own (as TStoredScanMaker::Make
    // leaves them): waited for when the folders go in, after the scan file,
    // and stored as FolderSet is.
    std::shared_future<std::string> PackedFolders;
    std::vector<TStoredExtension> Extensions;
    std::string ScanFile; // the whole scan as a zstd scan file
    // Or its first parts already put in (TScanStore::BeginUpload), ScanFile
    // then holding only what follows them.
    int64_t Upload = 0;
    int64_t UploadedParts = 0;
};

// The steps of a store, by name (the folders go in after the scan file, so
// that they can be packed meanwhile); OnStage is called before each and may
// throw to abandon the store, which is then rolled back.
enum TStoreStage { ssScanRow, ssFolders, ssExtensions, ssScanFile, ssCommit };

class TScanStore {
public:
    // The schema version this program writes.
    static constexpr int kSchemaVersion = 4;

    // Opens a SQLite file or a PostgreSQL URI (see IsPostgresLocation) and
    // brings its schema up to kSchemaVersion (upToVersion, for the tests of
    // the migrations: no further). A store of a newer version, a file that is
    // not one, a damaged one: TStoreError with Refused().
    static std::unique_ptr<TScanStore> Open(const std::string& where,
                                            const TStoreOpenOptions& options = {},
                                            int upToVersion = kSchemaVersion);
    // $XDG_DATA_HOME/quorvix/scans.sqlite, or ~/.local/share/quorvix/scans.sqlite.
    static std::string DefaultLocation();

    explicit TScanStore(std::unique_ptr<TStoreBackend> backend) : FDb(std::move(backend)) {}

    const std::string& Name() const { return FDb->Name(); }
    int SchemaVersion();

    // Stores the whole scan in one transaction and gives its id; on any
    // failure nothing of it is left.
    int64_t Store(const TScanToStore& scan);
    std::function<void(TStoreStage)> OnStage;

    // Newest first; only those of folder (full path) when given.
    std::vector<TStoredScan> History(const std::optional<std::string>& folder = std::nullopt);
    std::optional<TStoredScan> Scan(int64_t id);
    // In path byte order. A damaged folder set: TStoreError with Refused().
    std::vector<TStoredFolder> Folders(int64_t id);
    // The size of one folder (its path relative to the scanned folder; empty
    // for the scanned folder itself) in each of the scans ids, in their
    // order; absent where a scan has no such folder.
    std::vector<std::optional<int64_t>> FolderSizes(const std::vector<int64_t>& ids,
                                                    std::string_view path);
    std::vector<TStoredExtension> Extensions(int64_t id);
    // The stored scan file; empty when the scan was stored without one.
    std::string ScanFile(int64_t id);

    // A scan file is kept in parts of this size (the last one shorter).
    static constexpr size_t kScanFilePart = 1 << 20;
    // A scan file put in while its scan runs, so that little is left to
    // write once the walk ends: each part is committed on its own and holds
    // no write lock across the walk; Store (TScanToStore::Upload) gives the
    // parts to their scan in its transaction. An upload that no scan took is
    // removed by Abandon, or else by the next writer that opens the store
    // once this process is gone.
    int64_t BeginUpload();
    void StorePart(int64_t upload, int64_t part, std::string_view data);
    void AbandonUpload(int64_t upload) noexcept;
    // Writes back what the engine's log holds (SQLite's WAL), so that less
    // is left for the close; nothing for PostgreSQL.
    void WriteBack();
    // The newest scan of host and folder started at or before time (or at
    // any time when time is absent).
    std::optional<TStoredScan> Newest(const std::string& host, const std::string& folder,
                                      std::optional<int64_t> time = std::nullopt);
    // The newest scan of each host and folder.
    std::vector<TStoredScan> NewestOfEach();
    struct TFleetFolder {
        std::string Host, Folder, Path;
        int64_t Size = 0;
    };
    // The largest folders of the newest scans of every host and folder.
    std::vector<TFleetFolder> LargestFolders(int limit);

    // False when there is no scan id.
    bool Forget(int64_t id);
    // Keeps the newest n of each host and folder; gives how many went.
    int64_t Keep(int64_t n);
    // The same for the scans of one host and folder only.
    int64_t Keep(int64_t n, const std::string& host, const std::string& folder);

    TStoreBackend& Backend() { return *FDb; }

private:
    void Migrate(int upToVersion);
    // Every folder of scan id, whatever the store's version keeps them as:
    // the one reader of folders that all the others go through.
    void
    EachFolder(int64_t id,
               const std::function<void(std::string_view path, int64_t size, int64_t files)>& each);
    // Keep over the scans that where (" WHERE ...", from $2) selects; values
    // starts with n.
    int64_t KeepWhere(const std::string& where, const TStoreParams& values);
    int64_t NewUpload();
    void StoreExtensions(int64_t id, const std::vector<TStoredExtension>& extensions);
    // The scan file of scan id, in parts, inside the open transaction.
    void StoreScanFile(int64_t id, const TScanToStore& scan);
    // Removes the uploads whose writers are gone.
    void SweepUploads();
    // Deletes scan id and everything of it, inside the open transaction.
    void Remove(int64_t id);
    void Stage(TStoreStage stage) {
        if (OnStage) OnStage(stage);
    }

    std::unique_ptr<TStoreBackend> FDb;
};

// This machine's name, as scans are stored under it.
std::string ThisHostName();
