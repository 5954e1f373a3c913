// How a scan fills its extension statistics: the walk's equivalent of one
// AddFile per file into the whole scan and every folder, and of
// MergeExtensions after each sub-folder. The engine (TFolderAndExtInfo) owns
// the runs and one filling per scan; the buffers it fills keep pointing into
// the runs until they are cleared.
//
// The walk is depth first, so a folder's files of one extension, its
// sub-folders' included, are one contiguous run of all the scan's files of
// that extension in walk order. TFileRuns holds those runs, once per file;
// each record holds its size, its count and where its run starts, and its
// file list is made only when asked for (TExtensionBuffer::Files). So the
// records and the files they list are those that merging each sub-folder
// into its parent would give, in the same order, without a copy per level.
#pragma once

#include "scan/ScanRecords.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Every file of a scan, in walk order, in one run per extension number.
// Runs grow in blocks that never move, so adding never copies. Each file's
// path is a text of its own (its own node below its folder's), which lets a
// large run be copied by several threads at once (TExtensionBuffer::Files).
class TFileRuns {
public:
    TFileRuns() = default;
    ~TFileRuns() { Clear(); }
    TFileRuns(const TFileRuns&) = delete;
    TFileRuns& operator=(const TFileRuns&) = delete;

    int32_t Numbers() const { return static_cast<int32_t>(FRuns.size()); }
    int32_t Count(int32_t id) const { return FRuns[static_cast<size_t>(id)].Count; }
    // Adds a file to run id, started when new.
    void Append(int32_t id, const TPathText& path, int64_t size);
    // f(const TFileRec&) for count files of run id from first on.
    template <class F> void ForEach(int32_t id, int32_t first, int32_t count, F f) const;
    void Clear() noexcept;

private:
    // Block k holds 4 << k files up to kLargestBlock, then kLargestBlock.
    static constexpr int32_t kFirstBlock = 4;
    static constexpr int32_t kLargestShift = 10;
    static constexpr int32_t kLargestBlock = kFirstBlock << kLargestShift;
    static constexpr int32_t kBeforeLargest = kLargestBlock - kFirstBlock; // files before it
    static int32_t BlockSize(size_t k) {
        return k < kLargestShift ? kFirstBlock << k : kLargestBlock;
    }
    static void Locate(int32_t at, size_t& block, int32_t& offset);

    struct TRun {
        std::vector<TFileRec*> Blocks;
        int32_t Count = 0;
    };
    std::vector<TRun> FRuns;
};

// One scan's filling: Enter and Leave bracket each folder in walk order,
// AddFile adds a file of the innermost one; Finish puts every buffer in
// extension order at the end. The whole-scan buffer numbers each extension
// once, by its text (case ignored); every other lookup is by that number.
class TRunFilling {
public:
    // whole: the whole-scan statistics, empty; runs: empty. Both outlive the
    // filling.
    TRunFilling(TExtensionBuffer& whole, TFileRuns& runs);

    // folder: the statistics of the folder entered, empty, or nullptr for
    // the scan root, which has none of its own.
    void Enter(TExtensionBuffer* folder);
    // The innermost folder ends: its records join those of the folder above.
    void Leave();
    bool Open() const { return !FLevels.empty(); }
    // A file of the innermost folder, under its extension ext, whose
    // ExtensionHash is hash.
    void AddFile(std::string_view ext, uint32_t hash, const TPathText& path, int64_t size);
    // Every folder's records in the whole scan's extension order; the
    // whole-scan buffer in extension order. After the last Leave.
    void Finish(TFolderBuffer& folders);

private:
    // An open folder's record of one extension. The open folders' records
    // are one stack, each folder's above those of the folders around it, so
    // that the memory is reused from folder to folder, and a folder's buffer
    // is made once, at its exact size, when it ends.
    struct TStat {
        int64_t Size;
        TText Ext;
        int32_t Id;
        int32_t FileCount;
        int32_t RunStart;
    };

    int32_t Number(std::string_view ext, uint32_t hash);
    // The innermost folder's record of extension id, made empty when
    // missing, spelt ext, its run starting at runStart.
    TStat& RecordOf(int32_t id, const TText& ext, int32_t runStart);

    struct TWhere {
        uint64_t Visit = 0; // the folder visit the index belongs to
        int32_t Index = -1; // into FStats
    };
    struct TLevel {
        TExtensionBuffer* Stats;
        uint64_t Visit;
        size_t Undo;  // FUndo's size when the folder was entered
        size_t First; // where the folder's records begin in FStats
    };

    TExtensionBuffer& FWhole;
    TFileRuns& FRuns;
    // By extension number: its record in the folder visit that last used it.
    // A folder's entries shadow those of the folders above it; each one's
    // earlier value waits in FUndo until the folder ends.
    std::vector<TWhere> FWhere;
    std::vector<std::pair<int32_t, TWhere>> FUndo;
    std::vector<TLevel> FLevels;
    std::vector<TStat> FStats;
    uint64_t FVisits = 0;

    // The extension numbers in the whole scan's order so far (FOrder), and
    // each one's place in it (FRank). Two extensions keep their order as
    // others come, so a folder is put in its final order when it ends, while
    // its records are at hand. Each new extension costs a move of the places
    // after it: past kMostRanked extensions the folders that end later are
    // ordered by Finish instead.
    static constexpr int32_t kMostRanked = 4096;
    std::vector<int32_t> FOrder;
    std::vector<int32_t> FRank;
    bool FRanked = true;
    void Rank(int32_t id);

    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int32_t, KeyHash, std::equal_to<>> FKeys; // folded -> number
    // The last extension met in each slot, as spelt, with its number: most
    // files find theirs without folding their text.
    struct TSpelt {
        std::string Ext;
        int32_t Id = -1;
    };
    static constexpr size_t kSpeltSlots = 512;
    std::vector<TSpelt> FSpelt;
    std::string FScratch;
};

inline void TFileRuns::Locate(int32_t at, size_t& block, int32_t& offset) {
    if (at < kBeforeLargest) {
        // Block k starts at kFirstBlock * (2^k - 1).
        const uint32_t q = static_cast<uint32_t>(at / kFirstBlock + 1);
        block = static_cast<size_t>(31 - __builtin_clz(q));
        offset = at - kFirstBlock * ((1 << block) - 1);
        return;
    }
    block = kLargestShift + static_cast<size_t>((at - kBeforeLargest) / kLargestBlock);
    offset = (at - kBeforeLargest) % kLargestBlock;
}

template <class F>
void TFileRuns::ForEach(int32_t id, int32_t first, int32_t count, F f) const {
    if (count <= 0) return;
    const TRun& run = FRuns[static_cast<size_t>(id)];
    size_t block;
    int32_t offset;
    Locate(first, block, offset);
    while (count > 0) {
        const TFileRec* from = run.Blocks[block];
        const int32_t n = std::min(count, BlockSize(block) - offset);
        for (int32_t i = 0; i < n; ++i)
            f(from[offset + i]);
        count -= n;
        offset = 0;
        ++block;
    }
}
