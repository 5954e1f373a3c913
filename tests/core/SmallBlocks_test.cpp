#include "storage/SmallBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Block {
    char* Bytes;
    size_t Size;
};

// Blocks of every small size, each filled with a byte of its own so that a
// block handed out twice shows.
std::vector<Block> AllocateMany(size_t n, unsigned seed) {
    std::vector<Block> blocks;
    for (size_t i = 0; i < n; ++i) {
        const size_t size = 1 + (i * 37 + seed) % kLargestSmallBlock;
        auto* p = static_cast<char*>(AllocateBlock(size));
        std::memset(p, static_cast<int>((i + seed) & 0xFF), size);
        blocks.push_back({p, size});
    }
    return blocks;
}

bool Intact(const std::vector<Block>& blocks, unsigned seed) {
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < blocks[i].Size; ++k)
            if (static_cast<unsigned char>(blocks[i].Bytes[k]) != ((i + seed) & 0xFF)) return false;
    return true;
}

void ReleaseAll(std::vector<Block>& blocks) {
    for (const Block& b : blocks)
        ReleaseBlock(b.Bytes, b.Size);
    blocks.clear();
}

} // namespace

TEST(SmallBlocks, TrimGivesBackTheSlabsOfReleasedBlocks) {
    TrimBlockPools();
    const size_t before = BlockPoolBytes();
    std::vector<Block> kept = AllocateMany(100, 1);
    std::vector<Block> many = AllocateMany(200000, 2);
    const size_t grown = BlockPoolBytes();
    ReleaseAll(many);
    TrimBlockPools();
    const size_t after = BlockPoolBytes();
    EXPECT_TRUE(Intact(kept, 1)) << "blocks still in use keep their slabs and bytes";
    if (grown > before) { // the pools are bypassed under the address sanitizer
        EXPECT_LT(after, grown / 10);
        EXPECT_LE(after, before + 2 * 256 * 1024);
    }
    // The pools still work after a trim.
    many = AllocateMany(50000, 3);
    EXPECT_TRUE(Intact(many, 3));
    EXPECT_TRUE(Intact(kept, 1));
    ReleaseAll(many);
    ReleaseAll(kept);
}

TEST(SmallBlocks, OtherThreadsMayAllocateAndRelease) {
    std::vector<Block> ownerBlocks = AllocateMany(20000, 5); // this thread owns the pools
    std::vector<Block> handedOver = AllocateMany(20000, 6);
    std::vector<Block> fromWorker;
    std::thread worker([&] {
        for (int round = 0; round < 20; ++round) {
            std::vector<Block> own = AllocateMany(2000, 7);
            EXPECT_TRUE(Intact(own, 7));
            ReleaseAll(own);
        }
        ReleaseAll(handedOver); // pool blocks released off their owner
        fromWorker = AllocateMany(5000, 8);
    });
    // Meanwhile the owner goes on with its own blocks.
    for (int round = 0; round < 20; ++round) {
        std::vector<Block> own = AllocateMany(2000, 9);
        EXPECT_TRUE(Intact(own, 9));
        ReleaseAll(own);
    }
    worker.join();
    EXPECT_TRUE(Intact(fromWorker, 8));
    ReleaseAll(fromWorker); // heap blocks released by the owner
    std::vector<Block> again = AllocateMany(40000, 10); // reuses what came back
    EXPECT_TRUE(Intact(again, 10));
    EXPECT_TRUE(Intact(ownerBlocks, 5));
    ReleaseAll(again);
    ReleaseAll(ownerBlocks);
    TrimBlockPools();
}
