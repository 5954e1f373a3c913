// Makes what the store keeps of a scan: TStoredScanMaker records the scan
// file (zstd, in memory) while the walk runs, as the walk's observer, and
// then takes the folders and extension statistics from the finished engine.
// The maker owns its recorder and the memory file behind it.
#pragma once

#include "store/ScanStore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TFolderAndExtInfo;
class TScanObserver;
class TScanFileOutput;
class TScanFileRecorder;
class TScanFileUpload;

class TStoredScanMaker {
public:
    // rootName: the scanned folder's full path, as the scan file names it.
    // With uploadTo the scan file goes into that store while the walk runs
    // (TScanFileUpload), which is then the maker's until Make returns.
    explicit TStoredScanMaker(const std::string& rootName, TScanStore* uploadTo = nullptr);
    // The same for a store opened once the walk has begun: the upload
    // starts with what the file holds by then. From any thread, once, before
    // Make. TStoreError when no upload can be begun.
    void UploadTo(TScanStore& store);
    ~TStoredScanMaker();
    TStoredScanMaker(const TStoredScanMaker&) = delete;
    TStoredScanMaker& operator=(const TStoredScanMaker&) = delete;

    // For TFolderAndExtInfo::Observer, during one walk.
    TScanObserver* Observer();
    bool Failed() const;
    // The upload failed (safe during the walk); UploadError says why once
    // Abandon has returned.
    bool UploadFailed() const;
    std::string UploadError() const;

    // After a walk that ran to its end: the scan to store, stamped with the
    // times given and this machine's name. TStoreError when the scan file
    // could not be made. packLater packs the folders on a thread while the
    // scan file is finished and stored (TScanToStore::PackedFolders), from
    // info, which must then live unchanged until that store is done.
    TScanToStore Make(const TFolderAndExtInfo& info, int64_t started, int64_t ended,
                      bool packLater = false);
    // After a Store of what Make gave: the parts uploaded are the scan's.
    // Without it the maker removes them when it goes, or when Abandon is
    // called, while the store is still open.
    void Stored();
    void Abandon() noexcept;

private:
    void Start(TScanStore* uploadTo);

    std::string FRootName;
    int FFd = -1;
    std::unique_ptr<TScanFileOutput> FOutput;
    std::unique_ptr<TScanFileRecorder> FRecorder;
    // Goes after the output that feeds it; set under FUploadLock, which the
    // output's thread takes to tell it of the bytes written (FWritten).
    std::unique_ptr<TScanFileUpload> FUpload;
    std::atomic<TScanFileUpload*> FLiveUpload{nullptr}; // for UploadFailed
    std::mutex FUploadLock;
    uint64_t FWritten = 0;
};

// The folders (packed, unless not withFolders) and extensions of a
// finished engine, without the scan file.
TScanToStore StoredScanOf(const TFolderAndExtInfo& info, const std::string& folder,
                          bool withFolders = true);
// The folders of a finished engine, packed (PackFolderSet).
std::string PackedFoldersOf(const TFolderAndExtInfo& info);
