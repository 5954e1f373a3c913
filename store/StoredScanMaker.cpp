#include "store/StoredScanMaker.h"

#include "platform/ParallelParts.h"
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileRecorder.h"
#include "store/FolderSet.h"
#include "store/ScanFileUpload.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>

TStoredScanMaker::TStoredScanMaker(const std::string& rootName, TScanStore* uploadTo)
    : FRootName(rootName) {
    // The scan file goes to the store, not to a file of its own: a memory
    // file keeps it off the disk and leaves nothing behind on a crash.
    FFd = ::memfd_create("quorvix-scan-file", MFD_CLOEXEC);
    if (FFd < 0)
        throw TStoreError(std::string("cannot make the scan file: ") + std::strerror(errno));
    try {
        Start(uploadTo);
    } catch (...) {
        FRecorder.reset();
        FOutput.reset();
        FLiveUpload.store(nullptr);
        FUpload.reset();
        ::close(FFd);
        throw;
    }
}

void TStoredScanMaker::Start(TScanStore* uploadTo) {
    FOutput = std::make_unique<TScanFileOutput>();
    if (!FOutput->OpenDescriptor(FFd, scZstd, "stored scan file"))
        throw TStoreError("cannot make the scan file: " + FOutput->Error());
    FOutput->OnWritten([this](uint64_t total) {
        const std::lock_guard<std::mutex> lock(FUploadLock);
        FWritten = total;
        if (FUpload) FUpload->Written(total);
    });
    if (uploadTo) UploadTo(*uploadTo);
    FRecorder = std::make_unique<TScanFileRecorder>(*FOutput, FRootName);
}

void TStoredScanMaker::UploadTo(TScanStore& store) {
    auto upload = std::make_unique<TScanFileUpload>(store, FFd);
    const std::lock_guard<std::mutex> lock(FUploadLock);
    upload->Written(FWritten);
    FUpload = std::move(upload);
    FLiveUpload.store(FUpload.get(), std::memory_order_release);
}

TStoredScanMaker::~TStoredScanMaker() {
    FRecorder.reset();
    FOutput.reset();
    FLiveUpload.store(nullptr);
    FUpload.reset();
    if (FFd >= 0) ::close(FFd);
}

bool TStoredScanMaker::UploadFailed() const {
    const TScanFileUpload* upload = FLiveUpload.load(std::memory_order_acquire);
    return upload && upload->Failed();
}

std::string TStoredScanMaker::UploadError() const {
    return FUpload ? FUpload->Error() : std::string();
}

void TStoredScanMaker::Stored() {
    if (FUpload) FUpload->Stored();
}

void TStoredScanMaker::Abandon() noexcept {
    FRecorder.reset();
    FOutput.reset();
    if (FUpload) FUpload->Abandon();
}

TScanObserver* TStoredScanMaker::Observer() {
    return FRecorder.get();
}

bool TStoredScanMaker::Failed() const {
    return FRecorder->Failed();
}

TScanToStore TStoredScanMaker::Make(const TFolderAndExtInfo& info, int64_t started, int64_t ended,
                                    bool packLater) {
    // Packed while the scan file is finished and stored.
    std::shared_future<std::string> packing;
    if (packLater) {
        try {
            packing = std::async(std::launch::async, [&info] { return PackedFoldersOf(info); });
        } catch (const std::system_error&) {
            packLater = false; // no thread to be had: packed here
        }
    }
    if (!FRecorder->Finish()) throw TStoreError("cannot make the scan file: " + FRecorder->Error());
    TScanToStore scan = StoredScanOf(info, FRootName, !packLater);
    scan.PackedFolders = std::move(packing);
    if (FUpload) {
        scan.UploadedParts = FUpload->Finish();
        scan.Upload = FUpload->Id();
    }
    scan.Scan.Started = started;
    scan.Scan.Ended = ended;
    const off_t size = ::lseek(FFd, 0, SEEK_END);
    if (size < 0)
        throw TStoreError(std::string("cannot read the scan file: ") + std::strerror(errno));
    // What the upload did not put in yet (a whole number of parts, so the
    // offset suits a mapping).
    const auto from = static_cast<off_t>(scan.UploadedParts * TScanStore::kScanFilePart);
    if (size <= from) return scan;
    const auto length = static_cast<size_t>(size - from);
    // Mapped and copied once: reading it into a string made first zeroed
    // the megabytes before they were overwritten.
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, FFd, from);
    if (at == MAP_FAILED)
        throw TStoreError(std::string("cannot read the scan file: ") + std::strerror(errno));
    scan.ScanFile.assign(static_cast<const char*>(at), length);
    ::munmap(at, length);
    return scan;
}

std::string PackedFoldersOf(const TFolderAndExtInfo& info) {
    // Folder records spell the root as RootPath does; the store keeps the
    // part below it, so that scans of one folder match wherever it was.
    // The paths are spelt into a buffer a part, on threads (walking the
    // records took a third of storing), and packed from views of them: no
    // string a folder.
    const size_t rootLength = info.RootPath().size();
    const auto count = static_cast<size_t>(info.Folders.Count());
    std::vector<TFolderSetEntry> entries(count);
    std::vector<std::string> buffers(PartsOf(count, kFolderSetPart));
    RunInParts(count, kFolderSetPart, [&](size_t part, size_t begin, size_t end) {
        size_t bytes = 0;
        for (size_t i = begin; i < end; ++i)
            bytes += info.Folders.Items[static_cast<int32_t>(i)].Path.Length();
        std::string& paths = buffers[part];
        // Reserved whole, so that the views taken below stay valid. The
        // records are only read here: no path is referenced or released.
        paths.reserve(bytes);
        for (size_t i = begin; i < end; ++i) {
            const TFolderRec& f = info.Folders.Items[static_cast<int32_t>(i)];
            const size_t start = paths.size();
            f.Path.AppendTo(paths);
            std::string_view path(paths.data() + start, paths.size() - start);
            if (path.size() > rootLength) path.remove_prefix(rootLength);
            int64_t files = 0;
            for (int32_t e = 0; e < f.Extensions->Count(); ++e)
                files += f.Extensions->Items[e].FileCount;
            entries[i] = {path, f.Size, files};
        }
    });
    return PackFolderSet(entries);
}

TScanToStore StoredScanOf(const TFolderAndExtInfo& info, const std::string& folder,
                          bool withFolders) {
    TScanToStore scan;
    TStoredScan& s = scan.Scan;
    s.Host = ThisHostName();
    s.Folder = folder;
    s.DiskUsage = info.DiskUsage;
    s.CountLinks = info.CountLinks;
    s.Complete = info.Errors().empty();
    s.Total = info.TotalSize();
    s.FolderCount = info.Folders.Count();
    if (withFolders) scan.FolderSet = PackedFoldersOf(info);
    for (int32_t e = 0; e < info.Extensions.Count(); ++e) {
        const TExtensionRec& x = info.Extensions.Items[e];
        scan.Extensions.push_back({std::string(x.Ext.View()), x.Size, x.FileCount});
        s.FileCount += x.FileCount;
    }
    return scan;
}
