#include "store/FolderSet.h"

#include "platform/ParallelParts.h"
#include "store/StoreBackend.h"

#include <algorithm>
#include <memory>
#include <zstd.h>

namespace {

void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>(v | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

struct TZstdD {
    ZSTD_DCtx* Ctx = ZSTD_createDCtx();
    ~TZstdD() { ZSTD_freeDCtx(Ctx); }
};

// The reader of the unpacked bytes: every read checked against the end.
class TReader {
public:
    TReader(std::string_view bytes, const std::string& store) : FBytes(bytes), FStore(store) {}

    uint64_t Varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (FPos >= FBytes.size()) Damaged("a number runs past the end");
            const auto b = static_cast<unsigned char>(FBytes[FPos++]);
            // The tenth byte holds the 64th bit only.
            if (shift == 63 && b > 1) Damaged("a number has more than 64 bits");
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        Damaged("a number has more than 64 bits");
    }
    std::string_view Bytes(uint64_t n) {
        if (n > FBytes.size() - FPos) Damaged("a path runs past the end");
        const std::string_view r = FBytes.substr(FPos, n);
        FPos += n;
        return r;
    }
    size_t Left() const { return FBytes.size() - FPos; }

    [[noreturn]] void Damaged(const std::string& why) const {
        throw TStoreError(
            FStore + ": the store is damaged: a scan's folders cannot be read (" + why + ")", true);
    }

private:
    std::string_view FBytes;
    size_t FPos = 0;
    const std::string& FStore;
};

bool PathBefore(const TFolderSetEntry& a, const TFolderSetEntry& b) {
    return a.Path < b.Path;
}

// The sort of a scan's folders took as long as all the rest of packing
// them: parts sorted on threads of their own, then merged in pairs. Stable,
// so that folders of one path (which a scan never has, but a store written
// by hand may) keep their order, and a set packed again is the same.
void SortByPath(std::vector<TFolderSetEntry>& entries) {
    const size_t count = entries.size();
    const size_t parts = PartsOf(count, kFolderSetPart);
    // RunInParts' bounds: part i starts at count * i / parts.
    const auto at = [&](size_t i) {
        return entries.begin() + static_cast<ptrdiff_t>(count * std::min(i, parts) / parts);
    };
    RunInParts(count, kFolderSetPart, [&](size_t, size_t begin, size_t end) {
        std::stable_sort(entries.begin() + static_cast<ptrdiff_t>(begin),
                         entries.begin() + static_cast<ptrdiff_t>(end), PathBefore);
    });
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = (parts - width + 2 * width - 1) / (2 * width);
        RunInParts(merges, 1, [&](size_t, size_t begin, size_t end) {
            for (size_t m = begin; m < end; ++m) {
                const size_t i = 2 * width * m;
                std::inplace_merge(at(i), at(i + width), at(i + 2 * width), PathBefore);
            }
        });
    }
}

} // namespace

std::string PackFolderSet(std::vector<TFolderSetEntry>& entries) {
    SortByPath(entries);
    std::string raw;
    size_t bytes = 0;
    for (const TFolderSetEntry& e : entries)
        bytes += e.Path.size();
    // Most paths share all but their last name with the one before.
    raw.reserve(entries.size() * 12 + bytes / 4 + 16);
    PutVarint(raw, entries.size());
    std::string_view previous;
    for (const TFolderSetEntry& e : entries) {
        const size_t most = std::min(previous.size(), e.Path.size());
        size_t shared = 0;
        while (shared < most && previous[shared] == e.Path[shared])
            ++shared;
        PutVarint(raw, shared);
        PutVarint(raw, e.Path.size() - shared);
        raw.append(e.Path.substr(shared));
        PutVarint(raw, static_cast<uint64_t>(e.Size));
        PutVarint(raw, static_cast<uint64_t>(e.Files));
        previous = e.Path;
    }

    std::string set(1 + ZSTD_compressBound(raw.size()), '\0');
    set[0] = static_cast<char>(kFolderSetFormat);
    const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    size_t rc = ctx ? ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, 1) : 0;
    // Level 1: the paths are mostly shared away already; higher levels took
    // several times as long for a few percent.
    if (ctx && !ZSTD_isError(rc))
        rc = ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, 1);
    if (ctx && !ZSTD_isError(rc))
        rc = ZSTD_compress2(ctx.get(), set.data() + 1, set.size() - 1, raw.data(), raw.size());
    if (!ctx || ZSTD_isError(rc))
        throw TStoreError(std::string("cannot pack the folders: ") +
                          (ctx ? ZSTD_getErrorName(rc) : "out of memory"));
    set.resize(1 + rc);
    return set;
}

void UnpackFolderSet(
    std::string_view set, const std::string& store,
    const std::function<void(std::string_view path, int64_t size, int64_t files)>& each) {
    TReader check({}, store);
    if (set.empty()) check.Damaged("the value is empty");
    if (static_cast<unsigned char>(set[0]) != kFolderSetFormat)
        check.Damaged("unknown format " + std::to_string(static_cast<unsigned char>(set[0])));
    const std::string_view frame = set.substr(1);
    const unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN)
        check.Damaged("not a compressed frame");
    // The size the frame declares is not trusted for the allocation: the
    // buffer grows only as far as real output comes.
    std::string raw;
    raw.resize(std::min<unsigned long long>(declared, frame.size() * 16 + 4096));
    TZstdD d;
    if (!d.Ctx) throw TStoreError(store + ": cannot read a scan's folders: out of memory");
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    size_t made = 0;
    for (;;) {
        if (made == raw.size()) {
            if (raw.size() >= declared) {
                // All that was declared has come: the frame must end here.
                char probe;
                ZSTD_outBuffer out{&probe, 1, 0};
                const size_t rc = ZSTD_decompressStream(d.Ctx, &out, &in);
                if (ZSTD_isError(rc)) check.Damaged(ZSTD_getErrorName(rc));
                if (out.pos != 0) check.Damaged("more than its declared size");
                if (rc != 0) check.Damaged("the value is cut short");
                break;
            }
            raw.resize(std::min<unsigned long long>(declared, raw.size() * 2));
        }
        ZSTD_outBuffer out{raw.data() + made, raw.size() - made, 0};
        const size_t rc = ZSTD_decompressStream(d.Ctx, &out, &in);
        if (ZSTD_isError(rc)) check.Damaged(ZSTD_getErrorName(rc));
        made += out.pos;
        if (rc == 0) {
            if (made != declared) check.Damaged("shorter than its declared size");
            break;
        }
        if (out.pos == 0 && in.pos == in.size) check.Damaged("the value is cut short");
    }
    if (in.pos != in.size) check.Damaged("bytes after the end");

    TReader r(std::string_view(raw.data(), made), store);
    const uint64_t count = r.Varint();
    // Each folder takes four bytes at the least.
    if (count > r.Left() / 4) r.Damaged("more folders than the value can hold");
    std::string path;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t shared = r.Varint();
        if (shared > path.size()) r.Damaged("a path shares more than the one before has");
        const std::string_view added = r.Bytes(r.Varint());
        // In byte order: the first byte that differs is larger.
        if (i > 0 && shared < path.size() &&
            (added.empty() ||
             static_cast<unsigned char>(added[0]) <= static_cast<unsigned char>(path[shared])))
            r.Damaged("the folders are out of order");
        path.resize(shared);
        path.append(added);
        const auto size = static_cast<int64_t>(r.Varint());
        const auto files = static_cast<int64_t>(r.Varint());
        each(path, size, files);
    }
    if (r.Left() != 0) r.Damaged("bytes after the last folder");
}
