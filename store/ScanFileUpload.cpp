/*
 * Copies a growing file into the store from a worker thread, one whole part at a time. Written
 * publishes the file's new length under FLock and wakes Work, which reads the next part and hands
 * it to StorePart. The lock covers only FWritten and FEnd; FParts and FError become the caller's
 * once Stop has joined the worker. A failure ends the worker at once and raises FFailed, but is
 * thrown only by Finish.
 */
#include "store/ScanFileUpload.h"

#include "store/ScanStore.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr uint64_t kPart = TScanStore::kScanFilePart;

} // namespace

TScanFileUpload::TScanFileUpload(TScanStore& store, int fd) : FStore(store), FFd(fd) {
    // Must come before the thread starts, since Work stores its parts under this id.
    FId = FStore.BeginUpload();
    try {
        FWorker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: Store puts the whole file in after the walk.
        FEnd = true;
    }
}

TScanFileUpload::~TScanFileUpload() {
    if (!FStored) Abandon();
}

void TScanFileUpload::Written(uint64_t total) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FWritten = total;
    }
    FChanged.notify_all();
}

void TScanFileUpload::Work() {
    std::string part(kPart, '\0');
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FChanged.wait(lock, [this] {
            // With 2 parts stored, the worker sleeps until the file holds 3 * kPart bytes.
            return FEnd || FWritten >= static_cast<uint64_t>(FParts + 1) * kPart;
        });
        // What is left once the file is whole goes in with the scan.
        if (FEnd) return;
        // Released for the reading and storing, so Written never waits for either.
        lock.unlock();
        const auto from = static_cast<off_t>(static_cast<uint64_t>(FParts) * kPart);
        size_t got = 0;
        while (got < kPart) {
            // pread takes its own offset and leaves the descriptor's file position alone, so the
            // writer is not disturbed. A short read just goes round again.
            const ssize_t n = ::pread(FFd, part.data() + got, kPart - got,
                                      from + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                FError = FStore.Name() + ": cannot read the scan file: " +
                         (n < 0 ? std::strerror(errno) : "it ended early");
                FFailed.store(true, std::memory_order_relaxed);
                return;
            }
            got += static_cast<size_t>(n);
        }
        try {
            FStore.StorePart(FId, FParts, part);
            ++FParts;
            lock.lock();
            const bool more = FEnd || FWritten >= static_cast<uint64_t>(FParts + 1) * kPart;
            lock.unlock();
            // Written back whenever the file has no whole part waiting: a
            // fast walk's parts are written back together.
            if (!more) FStore.WriteBack();
        } catch (const TStoreError& e) {
            FError = e.what();
            FFailed.store(true, std::memory_order_relaxed);
            return;
        }
        lock.lock();
    }
}

void TScanFileUpload::Stop() noexcept {
    // True after an earlier Stop and when no thread could be started, so Finish, Abandon and the
    // destructor may follow one another.
    if (!FWorker.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FEnd = true;
    }
    FChanged.notify_all();
    FWorker.join();
}

int64_t TScanFileUpload::Finish() {
    Stop();
    if (!FError.empty()) throw TStoreError(FError);
    return FParts;
}

void TScanFileUpload::Abandon() noexcept {
    Stop();
    if (FAbandoned) return;
    FAbandoned = true;
    FStore.AbandonUpload(FId);
}
