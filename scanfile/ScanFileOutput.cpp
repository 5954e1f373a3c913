#include "scanfile/ScanFileOutput.h"

#include "platform/FileAccess.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

constexpr size_t kBlock = 256 * 1024;

std::string SystemError(const std::string& name, const char* what, int err) {
    return name + ": " + what + ": " + std::strerror(err);
}

} // namespace

struct TScanFileOutput::TState {
    std::string Name;
    int Fd = -1;
    bool OwnFd = false;
    // A partial file is removed only when it is a regular file, and only the
    // one opened: -o /dev/full or a FIFO must never unlink the device.
    bool Removable = false;
    uint64_t Dev = 0;
    uint64_t Ino = 0;
    bool Done = false;
    TScanFileCompression Compression = scNone;
    std::vector<char> Buffer;
    std::vector<char> Packed;
    z_stream Zlib{};
    bool ZlibOpen = false;
    ZSTD_CStream* Zstd = nullptr;
    std::function<void(uint64_t)> Written;
    uint64_t WrittenBytes = 0;

    // Full blocks are compressed and written on a thread of their own, so
    // that a walk that feeds the output waits for neither; one block is in
    // flight while the next fills. The compressor and the descriptor belong
    // to that thread while a block is in flight.
    std::thread Worker;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<char> InFlight;
    bool HasBlock = false;
    bool Quit = false;
    std::string WorkerError;

    bool Emit(const std::vector<char>& data, bool last, std::string& error);
    bool WriteRaw(const char* data, size_t size, std::string& error);
    // Waits until no block is in flight; false with error when one failed.
    bool Idle(std::string& error) {
        std::unique_lock<std::mutex> lock(Lock);
        Changed.wait(lock, [this] { return !HasBlock; });
        error = WorkerError;
        return error.empty();
    }
    void Work() {
        std::unique_lock<std::mutex> lock(Lock);
        for (;;) {
            Changed.wait(lock, [this] { return HasBlock || Quit; });
            if (!HasBlock) return;
            lock.unlock();
            std::string error;
            if (WorkerError.empty()) Emit(InFlight, false, error);
            InFlight.clear();
            lock.lock();
            if (!error.empty() && WorkerError.empty()) WorkerError = std::move(error);
            HasBlock = false;
            Changed.notify_all();
        }
    }
    void StopWorker() {
        if (!Worker.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(Lock);
            Quit = true;
        }
        Changed.notify_all();
        Worker.join();
    }

    ~TState() {
        StopWorker();
        if (ZlibOpen) deflateEnd(&Zlib);
        if (Zstd) ZSTD_freeCStream(Zstd);
    }
};

TScanFileOutput::TScanFileOutput() = default;

TScanFileOutput::~TScanFileOutput() {
    if (FState && !FState->Done) Abort();
}

namespace {

// Removes the file a failed or stopped scan began, if the name still names it.
void RemovePartialFile(const std::string& name, bool removable, uint64_t dev, uint64_t ino) {
    if (!removable) return;
    const TFileId now = IdOfPath(name, false);
    if (now.Regular && now.Dev == dev && now.Ino == ino) RemoveFile(name);
}

} // namespace

bool TScanFileOutput::Fail(std::string message) {
    if (FError.empty()) FError = std::move(message);
    return false;
}

bool TScanFileOutput::Open(const std::string& path) {
    if (path == "-")
        return OpenDescriptor(StandardOutputFd, CompressionOfName(path), "standard output");
    int fd;
    do {
        fd = CreateForWriting(path);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FState.reset();
        FError.clear();
        return Fail(SystemError(path, "cannot create", errno));
    }
    const bool ok = OpenDescriptor(fd, CompressionOfName(path), path);
    FState->OwnFd = true;
    const TFileId id = IdOfOpenFile(fd);
    if (id.Regular) {
        FState->Removable = true;
        FState->Dev = id.Dev;
        FState->Ino = id.Ino;
    }
    return ok;
}

bool TScanFileOutput::OpenDescriptor(int fd, TScanFileCompression compression, std::string name) {
    FError.clear();
    FState = std::make_unique<TState>();
    TState& s = *FState;
    s.Name = std::move(name);
    s.Fd = fd;
    s.Compression = compression;
    s.Buffer.reserve(kBlock);
    if (compression != scNone) s.Packed.resize(kBlock);
    if (compression == scGzip) {
        // 15 + 16: a gzip header and trailer, as gzip(1) writes them. Level 1:
        // the compressor is what a scan waits for, and a scan file's JSON
        // packs well even so.
        if (deflateInit2(&s.Zlib, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return Fail(s.Name + ": cannot start gzip");
        s.ZlibOpen = true;
    } else if (compression == scZstd) {
        s.Zstd = ZSTD_createCStream();
        // With a checksum, so that damage is found where the data alone
        // would unpack into other bytes. Level 1, as for gzip: level 3 took
        // a third more time for files 1 to 6 % smaller (smaller still at
        // level 1 on the generated million-file tree).
        size_t rc = s.Zstd ? ZSTD_initCStream(s.Zstd, 1) : 0;
        if (s.Zstd && !ZSTD_isError(rc)) rc = ZSTD_CCtx_setParameter(s.Zstd, ZSTD_c_checksumFlag, 1);
        if (!s.Zstd || ZSTD_isError(rc))
            return Fail(s.Name + ": cannot start zstd" +
                        (s.Zstd ? std::string(": ") + ZSTD_getErrorName(rc) : std::string()));
    }
    return true;
}

bool TScanFileOutput::TState::WriteRaw(const char* data, size_t size, std::string& error) {
    if (size == 0) return true;
    while (size > 0) {
        const long put = WriteSome(Fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            error = SystemError(Name, "write error", errno);
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
        WrittenBytes += static_cast<uint64_t>(put);
    }
    if (Written) Written(WrittenBytes);
    return true;
}

bool TScanFileOutput::TState::Emit(const std::vector<char>& data, bool last, std::string& error) {
    if (Compression == scNone) return WriteRaw(data.data(), data.size(), error);
    bool ok = true;
    if (Compression == scGzip) {
        Zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        Zlib.avail_in = static_cast<uInt>(data.size());
        int rc;
        do {
            Zlib.next_out = reinterpret_cast<Bytef*>(Packed.data());
            Zlib.avail_out = static_cast<uInt>(Packed.size());
            rc = deflate(&Zlib, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                error = Name + ": gzip failed";
                return false;
            }
            ok = WriteRaw(Packed.data(), Packed.size() - Zlib.avail_out, error);
        } while (ok && (Zlib.avail_in > 0 || Zlib.avail_out == 0 || (last && rc != Z_STREAM_END)));
    } else {
        ZSTD_inBuffer in{data.data(), data.size(), 0};
        size_t remaining;
        do {
            ZSTD_outBuffer out{Packed.data(), Packed.size(), 0};
            remaining = ZSTD_compressStream2(Zstd, &out, &in, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(remaining)) {
                error = Name + ": zstd failed (" + ZSTD_getErrorName(remaining) + ")";
                return false;
            }
            ok = WriteRaw(Packed.data(), out.pos, error);
        } while (ok && (in.pos < in.size || (last && remaining != 0)));
    }
    return ok;
}

bool TScanFileOutput::Flush(bool last) {
    TState& s = *FState;
    std::string error;
    if (!s.Idle(error)) return Fail(std::move(error));
    if (!last) {
        if (!s.Worker.joinable()) s.Worker = std::thread([&s] { s.Work(); });
        {
            std::lock_guard<std::mutex> lock(s.Lock);
            s.InFlight.swap(s.Buffer);
            s.HasBlock = true;
        }
        s.Changed.notify_all();
        s.Buffer.clear();
        s.Buffer.reserve(kBlock);
        return true;
    }
    s.StopWorker();
    const bool ok = s.Emit(s.Buffer, true, error);
    s.Buffer.clear();
    return ok || Fail(std::move(error));
}

void TScanFileOutput::OnWritten(std::function<void(uint64_t total)> written) {
    if (FState) FState->Written = std::move(written);
}

bool TScanFileOutput::Write(std::string_view bytes) {
    if (!FState || Failed() || FState->Done) return false;
    TState& s = *FState;
    if (s.Buffer.size() + bytes.size() > kBlock && !Flush(false)) return false;
    if (bytes.size() > kBlock) {
        s.Buffer.assign(bytes.begin(), bytes.end());
        return Flush(false);
    }
    s.Buffer.insert(s.Buffer.end(), bytes.begin(), bytes.end());
    return true;
}

bool TScanFileOutput::Finish() {
    if (!FState || FState->Done) return !Failed();
    TState& s = *FState;
    if (!Failed()) Flush(true);
    s.Done = true;
    if (s.OwnFd) {
        // close reports what a full disk or a network filesystem kept back.
        if (CloseFile(s.Fd) != 0 && errno != EINTR) Fail(SystemError(s.Name, "write error", errno));
        s.Fd = -1;
        if (Failed()) RemovePartialFile(s.Name, s.Removable, s.Dev, s.Ino);
    }
    return !Failed();
}

void TScanFileOutput::Abort() {
    if (!FState || FState->Done) return;
    TState& s = *FState;
    s.StopWorker();
    s.Done = true;
    if (s.OwnFd) {
        CloseFile(s.Fd);
        s.Fd = -1;
        RemovePartialFile(s.Name, s.Removable, s.Dev, s.Ino);
    }
    Fail(s.Name + ": not written to its end");
}
