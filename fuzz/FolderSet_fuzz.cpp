// libFuzzer target for the folder sets of the store: an input whose first
// byte is even is tried as a stored value; an odd one has the rest framed
// in zstd first, so that the fuzzer reaches past the frame's checksum into
// the folder records. What unpacks must be in path byte order and must
// pack and unpack again to the same list. Built by scripts/fuzz-folderset,
// not by the project's own build.
#include "store/FolderSet.h"
#include "store/StoreBackend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <zstd.h>

namespace {

struct TFolder {
    std::string Path;
    int64_t Size, Files;
};

bool Unpacked(std::string_view set, std::vector<TFolder>& out) {
    try {
        UnpackFolderSet(set, "fuzz", [&](std::string_view path, int64_t size, int64_t files) {
            out.push_back({std::string(path), size, files});
        });
        return true;
    } catch (const TStoreError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    std::string set(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (bytes[0] & 1) {
        std::string framed(1 + ZSTD_compressBound(set.size()), '\0');
        framed[0] = static_cast<char>(kFolderSetFormat);
        framed.resize(
            1 + ZSTD_compress(framed.data() + 1, framed.size() - 1, set.data(), set.size(), 1));
        set = framed;
    }
    std::vector<TFolder> first;
    if (!Unpacked(set, first)) return 0;
    for (size_t i = 1; i < first.size(); ++i)
        if (first[i].Path < first[i - 1].Path) __builtin_trap();
    std::vector<TFolderSetEntry> entries;
    for (const TFolder& f : first)
        entries.push_back({f.Path, f.Size, f.Files});
    std::vector<TFolder> again;
    if (!Unpacked(PackFolderSet(entries), again) || again.size() != first.size()) __builtin_trap();
    for (size_t i = 0; i < first.size(); ++i)
        if (again[i].Path != first[i].Path || again[i].Size != first[i].Size ||
            again[i].Files != first[i].Files)
            __builtin_trap();
    return 0;
}
