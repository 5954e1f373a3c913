#include "store/StoredScanMaker.h"

#include "store/FolderSet.h"

#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileRecorder.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

TStoredScanMaker::TStoredScanMaker(const std::string& rootName) : FRootName(rootName) {
    // The scan file goes to the store, not to a file of its own: a memory
    // file keeps it off the disk and leaves nothing behind on a crash.
    FFd = ::memfd_create("quorvix-scan-file", MFD_CLOEXEC);
    if (FFd < 0)
        throw TStoreError(std::string("cannot make the scan file: ") + std::strerror(errno));
    FOutput = std::make_unique<TScanFileOutput>();
    if (!FOutput->OpenDescriptor(FFd, scZstd, "stored scan file"))
        throw TStoreError("cannot make the scan file: " + FOutput->Error());
    FRecorder = std::make_unique<TScanFileRecorder>(*FOutput, rootName);
}

TStoredScanMaker::~TStoredScanMaker() {
    FRecorder.reset();
    FOutput.reset();
    if (FFd >= 0) ::close(FFd);
}

TScanObserver* TStoredScanMaker::Observer() {
    return FRecorder.get();
}

bool TStoredScanMaker::Failed() const {
    return FRecorder->Failed();
}

TScanToStore TStoredScanMaker::Make(const TFolderAndExtInfo& info, int64_t started, int64_t ended) {
    if (!FRecorder->Finish()) throw TStoreError("cannot make the scan file: " + FRecorder->Error());
    TScanToStore scan = StoredScanOf(info, FRootName);
    scan.Scan.Started = started;
    scan.Scan.Ended = ended;
    const off_t size = ::lseek(FFd, 0, SEEK_END);
    if (size < 0)
        throw TStoreError(std::string("cannot read the scan file: ") + std::strerror(errno));
    scan.ScanFile.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < scan.ScanFile.size()) {
        const ssize_t n = ::pread(FFd, scan.ScanFile.data() + done, scan.ScanFile.size() - done,
                                  static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw TStoreError(std::string("cannot read the scan file: ") +
                              std::strerror(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    return scan;
}

TScanToStore StoredScanOf(const TFolderAndExtInfo& info, const std::string& folder) {
    TScanToStore scan;
    TStoredScan& s = scan.Scan;
    s.Host = ThisHostName();
    s.Folder = folder;
    s.DiskUsage = info.DiskUsage;
    s.CountLinks = info.CountLinks;
    s.Complete = info.Errors().empty();
    s.Total = info.TotalSize();
    s.FolderCount = info.Folders.Count();
    // Folder records spell the root as RootPath does; the store keeps the
    // part below it, so that scans of one folder match wherever it was.
    // Every path is spelt into one buffer and packed from views of it: no
    // string a folder.
    const size_t rootLength = info.RootPath().size();
    const int32_t count = info.Folders.Count();
    size_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
        bytes += info.Folders.Items[i].Path.Length();
    std::string paths;
    paths.reserve(bytes);
    std::vector<size_t> ends(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        info.Folders.Items[i].Path.AppendTo(paths);
        ends[static_cast<size_t>(i)] = paths.size();
    }
    std::vector<TFolderSetEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    size_t start = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TFolderRec& f = info.Folders.Items[i];
        int64_t files = 0;
        for (int32_t e = 0; e < f.Extensions->Count(); ++e)
            files += f.Extensions->Items[e].FileCount;
        const size_t end = ends[static_cast<size_t>(i)];
        const std::string_view path(paths.data() + start, end - start);
        entries.push_back(
            {path.size() > rootLength ? path.substr(rootLength) : path, f.Size, files});
        start = end;
    }
    scan.FolderSet = PackFolderSet(entries);
    for (int32_t e = 0; e < info.Extensions.Count(); ++e) {
        const TExtensionRec& x = info.Extensions.Items[e];
        scan.Extensions.push_back({std::string(x.Ext.View()), x.Size, x.FileCount});
        s.FileCount += x.FileCount;
    }
    return scan;
}
