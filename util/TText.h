// An immutable byte string one pointer wide. Copies share the characters and
// count references (not atomically: all texts of a scan live on one thread).
// Being a single pointer, a TText survives the raw byte moves of the record
// buffers; a zeroed TText is the empty text.
#pragma once

#include "storage/SmallBlocks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class TText {
public:
    TText() = default;
    explicit TText(std::string_view s) : FBlock(Make(s, {}, {})) {}
    // a, then sep (when not 0), then b, in one allocation.
    static TText Join(std::string_view a, char sep, std::string_view b) {
        TText t;
        t.FBlock = Make(a, sep ? std::string_view(&sep, 1) : std::string_view{}, b);
        return t;
    }

    TText(const TText& o) noexcept : FBlock(o.FBlock) {
        if (FBlock) ++FBlock->Refs;
    }
    TText(TText&& o) noexcept : FBlock(o.FBlock) { o.FBlock = nullptr; }
    TText& operator=(const TText& o) noexcept {
        if (o.FBlock) ++o.FBlock->Refs;
        Release();
        FBlock = o.FBlock;
        return *this;
    }
    TText& operator=(TText&& o) noexcept {
        if (this != &o) {
            Release();
            FBlock = o.FBlock;
            o.FBlock = nullptr;
        }
        return *this;
    }
    ~TText() { Release(); }

    std::string_view View() const {
        return FBlock ? std::string_view(FBlock->Chars, FBlock->Length) : std::string_view{};
    }
    operator std::string_view() const { return View(); }
    std::string Str() const { return std::string(View()); }
    // Always terminated by a zero byte, for the system calls.
    const char* CStr() const { return FBlock ? FBlock->Chars : ""; }
    uint32_t Length() const { return FBlock ? FBlock->Length : 0; }
    bool Empty() const { return Length() == 0; }
    uint32_t RefCount() const { return FBlock ? FBlock->Refs : 0; }

    // Releases the characters and leaves the empty text: the record buffers'
    // finalisation of a slot.
    void Release() noexcept {
        if (FBlock && --FBlock->Refs == 0) ReleaseBlock(FBlock, BlockBytes(FBlock->Length));
        FBlock = nullptr;
    }

private:
    struct Block {
        uint32_t Refs;
        uint32_t Length;
        char Chars[1];
    };

    static Block* Make(std::string_view a, std::string_view b, std::string_view c) {
        const size_t len = a.size() + b.size() + c.size();
        if (len == 0) return nullptr;
        auto* blk = static_cast<Block*>(AllocateBlock(BlockBytes(len)));
        blk->Refs = 1;
        blk->Length = static_cast<uint32_t>(len);
        char* p = blk->Chars;
        std::memcpy(p, a.data(), a.size());
        p += a.size();
        if (!b.empty()) std::memcpy(p, b.data(), b.size());
        p += b.size();
        if (!c.empty()) std::memcpy(p, c.data(), c.size());
        p[c.size()] = '\0';
        return blk;
    }

    static size_t BlockBytes(size_t length) { return offsetof(Block, Chars) + length + 1; }

    Block* FBlock = nullptr;
};

inline bool operator==(const TText& a, std::string_view b) {
    return a.View() == b;
}
