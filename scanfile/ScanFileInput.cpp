#include "scanfile/ScanFileInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

// A reader's blocks are small: its buffers stay alive through the whole walk
// over the file, and reads of this size cost no measurable time.
constexpr size_t kInputBlock = 64 * 1024;
// How far past a fault the compressed data is read to see whether it is
// damaged: enough for any check at the end of a gzip member in a file of
// ordinary size, and a bound on a decompression bomb's time.
constexpr uint64_t kDamageSearchBytes = 256ull << 20;

} // namespace

struct TScanFileInput::TState {
    std::string Name;
    int Fd = -1;
    bool OwnFd = false;
    TScanFileCompression Compression = scNone;
    std::vector<char> Raw = std::vector<char>(kInputBlock);
    size_t RawPos = 0, RawEnd = 0;
    uint64_t RawBase = 0; // bytes of the file before Raw's
    bool RawAtEnd = false;
    bool StartRead = false; // Raw holds the first bytes, not yet handed out
    std::vector<char> Out;
    z_stream Zlib{};
    bool ZlibOpen = false;
    bool ZlibEnded = false; // the last gzip member ended exactly at its last byte
    ZSTD_DStream* Zstd = nullptr;
    size_t ZstdHint = 0; // nonzero while a zstd frame is unfinished

    ~TState() {
        if (ZlibOpen) inflateEnd(&Zlib);
        if (Zstd) ZSTD_freeDStream(Zstd);
        if (OwnFd && Fd >= 0) ::close(Fd);
    }
};

TScanFileInput::TScanFileInput() = default;
TScanFileInput::~TScanFileInput() = default;

bool TScanFileInput::Fail(std::string message) {
    if (FError.empty()) FError = std::move(message);
    return false;
}

bool TScanFileInput::Open(const std::string& path) {
    FError.clear();
    FState = std::make_unique<TState>();
    TState& s = *FState;
    s.Name = path;
    if (path == "-") {
        s.Fd = STDIN_FILENO;
    } else {
        do {
            s.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        } while (s.Fd < 0 && errno == EINTR);
        if (s.Fd < 0) return Fail(std::string("cannot open: ") + std::strerror(errno));
        s.OwnFd = true;
    }
    // The first bytes say what the data is: a name can be wrong, and standard
    // input has none. A pipe may give fewer bytes at a time.
    while (s.RawEnd < 4 && !s.RawAtEnd) {
        ssize_t got;
        do {
            got = ::read(s.Fd, s.Raw.data() + s.RawEnd, s.Raw.size() - s.RawEnd);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return Fail(std::string("read error: ") + std::strerror(errno));
        if (got == 0) s.RawAtEnd = true;
        s.RawEnd += static_cast<size_t>(got);
    }
    s.StartRead = s.RawEnd > 0;
    s.Compression = CompressionOfData(std::string_view(s.Raw.data(), s.RawEnd));
    if (s.Compression != scNone) s.Out.resize(kInputBlock);
    if (s.Compression == scGzip) {
        // 15 + 32: the largest window, gzip or zlib header found by itself.
        if (inflateInit2(&s.Zlib, 15 + 32) != Z_OK) return Fail("cannot start gzip");
        s.ZlibOpen = true;
    } else if (s.Compression == scZstd) {
        s.Zstd = ZSTD_createDStream();
        if (!s.Zstd || ZSTD_isError(ZSTD_initDStream(s.Zstd))) return Fail("cannot start zstd");
    }
    return true;
}

bool TScanFileInput::FillRaw() {
    TState& s = *FState;
    s.RawBase += s.RawEnd;
    s.RawPos = 0;
    s.RawEnd = 0;
    ssize_t got;
    do {
        got = ::read(s.Fd, s.Raw.data(), s.Raw.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Fail(std::string("read error: ") + std::strerror(errno));
    s.RawEnd = static_cast<size_t>(got);
    if (got == 0) s.RawAtEnd = true;
    return true;
}

std::string_view TScanFileInput::Next() {
    if (!FState || Failed()) return {};
    TState& s = *FState;
    if (s.Compression == scNone) {
        if (s.StartRead) {
            s.StartRead = false;
            return std::string_view(s.Raw.data(), s.RawEnd);
        }
        if (s.RawAtEnd || !FillRaw()) return {};
        return std::string_view(s.Raw.data(), s.RawEnd);
    }
    s.StartRead = false;
    // Loop until some output comes or the compressed data ends: a block of
    // input may give none (a header, a gzip member boundary).
    for (;;) {
        if (s.RawPos == s.RawEnd && !s.RawAtEnd && !FillRaw()) return {};
        const bool inputDone = s.RawPos == s.RawEnd && s.RawAtEnd;
        if (s.Compression == scGzip) {
            if (inputDone) {
                if (!s.ZlibEnded) Fail("the gzip data is truncated");
                return {};
            }
            if (s.ZlibEnded) {
                // Another gzip member follows, as `cat a.gz b.gz` makes.
                inflateReset(&s.Zlib);
                s.ZlibEnded = false;
            }
            s.Zlib.next_in = reinterpret_cast<Bytef*>(s.Raw.data() + s.RawPos);
            s.Zlib.avail_in = static_cast<uInt>(s.RawEnd - s.RawPos);
            s.Zlib.next_out = reinterpret_cast<Bytef*>(s.Out.data());
            s.Zlib.avail_out = static_cast<uInt>(s.Out.size());
            const int rc = inflate(&s.Zlib, Z_NO_FLUSH);
            s.RawPos = s.RawEnd - s.Zlib.avail_in;
            if (rc == Z_STREAM_END) {
                s.ZlibEnded = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                Fail("gzip data damaged at byte " + std::to_string(s.RawBase + s.RawPos) +
                     (s.Zlib.msg ? std::string(" (") + s.Zlib.msg + ")" : std::string()));
                return {};
            }
            const size_t made = s.Out.size() - s.Zlib.avail_out;
            if (made) return std::string_view(s.Out.data(), made);
        } else {
            if (inputDone) {
                if (s.ZstdHint != 0) Fail("the zstd data is truncated");
                return {};
            }
            ZSTD_inBuffer in{s.Raw.data() + s.RawPos, s.RawEnd - s.RawPos, 0};
            ZSTD_outBuffer out{s.Out.data(), s.Out.size(), 0};
            const size_t rc = ZSTD_decompressStream(s.Zstd, &out, &in);
            s.RawPos += in.pos;
            if (ZSTD_isError(rc)) {
                Fail("zstd data damaged at byte " + std::to_string(s.RawBase + s.RawPos) + " (" +
                     ZSTD_getErrorName(rc) + ")");
                return {};
            }
            s.ZstdHint = rc;
            if (out.pos) return std::string_view(s.Out.data(), out.pos);
        }
    }
}

bool TScanFileInput::Compressed() const {
    return FState && FState->Compression != scNone;
}

bool TScanFileInput::DamageFound() {
    if (Failed()) return true;
    if (!Compressed()) return false;
    // A damaged body often unpacks into bytes that are no JSON well before
    // the decompressor notices; reading on finds the damage, or its check.
    uint64_t unpacked = 0;
    for (std::string_view block; !(block = Next()).empty() && unpacked < kDamageSearchBytes;)
        unpacked += block.size();
    return Failed();
}
