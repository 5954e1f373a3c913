/*
 * Gathers sizes and file counts by extension during a depth-first walk, for each folder and for
 * the whole scan, while every file is stored once in its extension's run. Enter opens a level,
 * AddFile counts into the innermost folder and the whole, and Leave writes the folder's records
 * and adds them to its parent's. Depth-first order keeps a folder's files of one extension,
 * sub-folders included, consecutive in the run, so a start and a count describe them. Finish may
 * come only after the last Leave.
 */
#include "scan/RunFilling.h"

#include "platform/TextCompare.h"
#include "storage/SmallBlocks.h"
#include "util/SizeMath.h"

#include <algorithm>
#include <new>

void TFileRuns::Append(int32_t id, const TPathText& path, int64_t size) {
    while (id >= Numbers())
        FRuns.emplace_back();
    TRun& run = FRuns[static_cast<size_t>(id)];
    size_t block;
    int32_t offset;
    Locate(run.Count, block, offset);
    if (block == run.Blocks.size()) {
        // Room for the pointer comes first, so that push_back cannot throw and lose the new block.
        run.Blocks.reserve(block + 1);
        run.Blocks.push_back(static_cast<TFileRec*>(
            AllocateBlock(static_cast<size_t>(BlockSize(block)) * sizeof(TFileRec))));
    }
    new (run.Blocks[block] + offset) TFileRec{path, size};
    // Counted only once built, since Clear releases the path of every record counted.
    ++run.Count;
}

void TFileRuns::Clear() noexcept {
    for (TRun& run : FRuns) {
        int32_t left = run.Count;
        for (size_t k = 0; k < run.Blocks.size(); ++k) {
            const int32_t n = std::min(left, BlockSize(k));
            for (int32_t i = 0; i < n; ++i)
                run.Blocks[k][i].Path.Release();
            left -= n;
            ReleaseBlock(run.Blocks[k], static_cast<size_t>(BlockSize(k)) * sizeof(TFileRec));
        }
    }
    FRuns.clear();
    FRuns.shrink_to_fit();
}

TRunFilling::TRunFilling(TExtensionBuffer& whole, TFileRuns& runs) : FWhole(whole), FRuns(runs) {
    FWhole.FRuns = &FRuns;
}

void TRunFilling::Enter(TExtensionBuffer* folder) {
    if (folder != nullptr) folder->FRuns = &FRuns;
    FLevels.push_back({folder, ++FVisits, FUndo.size(), FStats.size()});
}

TRunFilling::TStat& TRunFilling::RecordOf(int32_t id, const TText& ext, int32_t runStart) {
    const TLevel& level = FLevels.back();
    // FWhere holds the innermost folder's record of each number. If the parent's is at index 0 and
    // a child meets the same number, that entry goes to FUndo and a new record to index 1; Leave
    // puts index 0 back.
    TWhere& where = FWhere[static_cast<size_t>(id)];
    if (where.Visit == level.Visit) return FStats[static_cast<size_t>(where.Index)];
    // Either may throw: an undo entry that restores what is there is harmless.
    FUndo.emplace_back(id, where);
    FStats.push_back({0, ext, id, 0, runStart});
    where = {level.Visit, static_cast<int32_t>(FStats.size() - 1)};
    return FStats.back();
}

void TRunFilling::Leave() {
    const TLevel child = FLevels.back();
    if (child.Stats != nullptr) {
        // Made before anything changes: without memory the folder stays open.
        TExtensionBuffer& mine = *child.Stats;
        const auto n = static_cast<int32_t>(FStats.size() - child.First);
        mine.SetCount(n); // from empty: one block of the exact size
        if (FRanked && n > 1)
            std::sort(FStats.begin() + static_cast<ptrdiff_t>(child.First), FStats.end(),
                      [this](const TStat& a, const TStat& b) {
                          return FRank[static_cast<size_t>(a.Id)] <
                                 FRank[static_cast<size_t>(b.Id)];
                      });
        for (int32_t i = 0; i < n; ++i) {
            const TStat& s = FStats[child.First + static_cast<size_t>(i)];
            TExtensionRec& r = mine.Items[i];
            r.Size = s.Size;
            r.Ext = s.Ext;
            r.FileCount = s.FileCount;
            r.Id = s.Id;
            r.SetRunStart(s.RunStart);
        }
        mine.FUnordered = !FRanked && n > 1;
    }
    FLevels.pop_back();
    // The folder above sees its own records again.
    for (size_t i = FUndo.size(); i-- > child.Undo;)
        FWhere[static_cast<size_t>(FUndo[i].first)] = FUndo[i].second;
    FUndo.resize(child.Undo);
    // The child's records go before RecordOf adds any for the parent, whose own must stay together
    // at the end of FStats. The loop below reads the copies in mine.
    FStats.resize(child.First);
    if (child.Stats == nullptr || FLevels.empty() || FLevels.back().Stats == nullptr) return;
    // The child's run of an extension new to the parent is where the
    // parent's begins: nothing of it came before.
    const TExtensionBuffer& mine = *child.Stats;
    for (int32_t i = 0; i < mine.Count(); ++i) {
        const TExtensionRec& c = mine.Items[i];
        TStat& p = RecordOf(c.Id, c.Ext, c.RunStart());
        p.Size = AddSizes(p.Size, c.Size);
        // A parent with files 10 and 11 of a run and a child with 12 to 14 ends with start 10 and
        // count 5.
        p.FileCount += c.FileCount;
    }
}

int32_t TRunFilling::Number(std::string_view ext, uint32_t hash) {
    if (FSpelt.empty()) FSpelt.resize(kSpeltSlots);
    // A cache by exact spelling that saves the folding. Spellings that share a slot replace each
    // other, which costs only another lookup in FKeys.
    TSpelt& spelt = FSpelt[hash & (kSpeltSlots - 1)];
    if (spelt.Id >= 0 && spelt.Ext == ext) return spelt.Id;
    FoldText(ext, FScratch);
    int32_t id;
    if (const auto it = FKeys.find(std::string_view(FScratch)); it != FKeys.end()) {
        id = it->second;
    } else {
        id = FWhole.Count();
        // Reserved before FWhole changes, so that FWhere can grow with it without throwing.
        FWhere.reserve(static_cast<size_t>(id) + 1);
        FKeys.reserve(FKeys.size() + 1);
        FWhole.AppendNumbered(id, TText(ext));
        FWhere.emplace_back();
        FKeys.emplace(FScratch, id);
        Rank(id);
    }
    spelt.Ext.assign(ext);
    spelt.Id = id;
    return id;
}

void TRunFilling::Rank(int32_t id) {
    if (!FRanked) return;
    if (id >= kMostRanked) {
        // Later folders are left unsorted and marked for Finish.
        FRanked = false;
        return;
    }
    if (FOrder.capacity() == 0) {
        FOrder.reserve(kMostRanked);
        FRank.reserve(kMostRanked);
    }
    const std::string_view ext = FWhole.Items[id].Ext.View();
    const auto at = std::partition_point(FOrder.begin(), FOrder.end(), [&](int32_t other) {
        return CollateTextIgnoreCase(FWhole.Items[other].Ext.View(), ext) < 0;
    });
    const auto from = static_cast<size_t>(at - FOrder.begin());
    FOrder.insert(at, id); // within the capacity reserved: cannot throw
    FRank.push_back(0);
    // FRank is the inverse of FOrder. Putting 3 into {2, 0, 1} at place 1 gives {2, 3, 0, 1}, and
    // only 3, 0 and 1 get new ranks. Older numbers keep their relative order, so folders already
    // sorted stay sorted.
    for (size_t k = from; k < FOrder.size(); ++k)
        FRank[static_cast<size_t>(FOrder[k])] = static_cast<int32_t>(k);
}

void TRunFilling::AddFile(std::string_view ext, uint32_t hash, const TPathText& path,
                          int64_t size) {
    // Until Finish the whole-scan record of number id stands at index id.
    const int32_t id = Number(ext, hash);
    // Appended before RecordOf, so that the count less one is this file's place, where a new
    // record's run starts.
    FRuns.Append(id, path, size);
    if (FLevels.back().Stats != nullptr) {
        // A folder's record is spelt as its first file.
        const TText& spelling = FWhole.Items[id].Ext;
        TStat& mine = RecordOf(id, spelling.View() == ext ? spelling : TText(ext),
                               FRuns.Count(id) - 1);
        mine.Size = AddSizes(mine.Size, size);
        ++mine.FileCount;
    }
    TExtensionRec& whole = FWhole.Items[id];
    whole.Size = AddSizes(whole.Size, size);
    ++whole.FileCount;
}

void TRunFilling::Finish(TFolderBuffer& folders) {
    FWhole.Finish();
    // Maps a number to its record's index after FWhole.Finish: with number 7 at index 2, place[7]
    // is 2.
    std::vector<int32_t> place(static_cast<size_t>(FWhole.Count()), -1);
    for (int32_t i = 0; i < FWhole.Count(); ++i)
        if (FWhole.Items[i].Id >= 0) place[static_cast<size_t>(FWhole.Items[i].Id)] = i;
    // Folders that ended while the extensions were ranked are in order.
    for (int32_t i = 0; i < folders.Count() && !FRanked; ++i)
        if (folders.Items[i].Extensions->FUnordered)
            folders.Items[i].Extensions->FinishInPlaces(place);
}
