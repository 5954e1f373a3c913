#include "scan/LargestFiles.h"

#include "scan/ScanRecords.h"

#include <algorithm>
#include <vector>

namespace {

struct TCandidate {
    int64_t Size;
    uint64_t Place; // order among all the files looked at
    const TFileRec* Rec;
};

// a comes before b in the result.
bool Before(const TCandidate& a, const TCandidate& b) {
    return a.Size != b.Size ? a.Size > b.Size : a.Place < b.Place;
}

} // namespace

void LargestFiles(const TExtensionBuffer& extensions, int32_t limit, TFileBuffer& out) {
    out.Clear();
    if (limit <= 0) return;
    // A heap whose top is the last of the files kept: a file that comes
    // before it takes its place.
    std::vector<TCandidate> kept;
    kept.reserve(static_cast<size_t>(limit));
    uint64_t place = 0;
    for (int32_t e = 0; e < extensions.Count(); ++e) {
        const TFileBuffer* files = &extensions.Files(e);
        for (int32_t i = 0; i < files->Count(); ++i) {
            const TCandidate c{files->Items[i].Size, place++, &files->Items[i]};
            if (kept.size() < static_cast<size_t>(limit)) {
                kept.push_back(c);
                std::push_heap(kept.begin(), kept.end(), Before);
            } else if (Before(c, kept.front())) {
                std::pop_heap(kept.begin(), kept.end(), Before);
                kept.back() = c;
                std::push_heap(kept.begin(), kept.end(), Before);
            }
        }
    }
    std::sort_heap(kept.begin(), kept.end(), Before);
    for (const TCandidate& c : kept)
        out.Append(c.Rec->Path, c.Rec->Size);
}
