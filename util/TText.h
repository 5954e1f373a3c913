// An immutable byte string one pointer wide. Copies share the characters and
// count references (not atomically: all texts of a scan live on one thread,
// but for a copy of a scan's run split among threads that each touch texts
// of their own, joined before the owner goes on: TExtensionBuffer::Files).
// Being a single pointer, a TText survives the raw byte moves of the record
// buffers; a zeroed TText is the empty text.
#pragma once

#include "platform/Paths.h"
#include "storage/SmallBlocks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// One counted reference to a block whose first field is its count, Refs.
// Self::Free(block) gives the block back and answers the next block whose
// count the released one held (or nullptr), so that chains release in a loop.
template <class Self, class Block> class TCountedRef {
public:
    TCountedRef() = default;
    TCountedRef(const TCountedRef& o) noexcept : FBlock(o.FBlock) {
        if (FBlock) ++FBlock->Refs;
    }
    TCountedRef(TCountedRef&& o) noexcept : FBlock(o.FBlock) { o.FBlock = nullptr; }
    TCountedRef& operator=(const TCountedRef& o) noexcept {
        if (o.FBlock) ++o.FBlock->Refs;
        Release();
        FBlock = o.FBlock;
        return *this;
    }
    TCountedRef& operator=(TCountedRef&& o) noexcept {
        if (this != &o) {
            Release();
            FBlock = o.FBlock;
            o.FBlock = nullptr;
        }
        return *this;
    }
    ~TCountedRef() { Release(); }

    uint32_t RefCount() const { return FBlock ? FBlock->Refs : 0; }
    // For a loop about to copy many references: the count's cache line is
    // fetched ahead of the copy.
    void PrefetchCount() const { __builtin_prefetch(FBlock, 1); }
    // Drops this hold and leaves the empty value: the record buffers'
    // finalisation of a slot.
    void Release() noexcept {
        Block* b = FBlock;
        FBlock = nullptr;
        while (b != nullptr && --b->Refs == 0)
            b = Self::Free(b);
    }

protected:
    explicit TCountedRef(Block* b) noexcept : FBlock(b) {}
    Block* FBlock = nullptr;
};

namespace TextDetail {
struct Block {
    uint32_t Refs;
    uint32_t Length;
    char Chars[1];
};
struct Node {
    uint32_t Refs;
    uint32_t Bits; // the full path's length, then one bit: a separator before the name
    Node* Parent;
    char Chars[8];

    uint32_t Length() const { return Bits >> 1; }
    uint32_t NameLength() const {
        return Parent ? Length() - Parent->Length() - (Bits & 1) : Length();
    }
};
} // namespace TextDetail

class TText : public TCountedRef<TText, TextDetail::Block> {
public:
    TText() = default;
    explicit TText(std::string_view s) : TCountedRef(Make(s, {}, {})) {}
    // a, then sep (when not 0), then b, in one allocation.
    static TText Join(std::string_view a, char sep, std::string_view b) {
        TText t;
        t.FBlock = Make(a, sep ? std::string_view(&sep, 1) : std::string_view{}, b);
        return t;
    }

    // The characters stay while any copy of this text is held.
    std::string_view View() const {
        return FBlock ? std::string_view(FBlock->Chars, FBlock->Length) : std::string_view{};
    }
    operator std::string_view() const { return View(); }
    std::string Str() const { return std::string(View()); }
    // Always terminated by a zero byte, for the system calls.
    const char* CStr() const { return FBlock ? FBlock->Chars : ""; }
    uint32_t Length() const { return FBlock ? FBlock->Length : 0; }
    bool Empty() const { return Length() == 0; }
    static TextDetail::Block* Free(TextDetail::Block* b) noexcept {
        ReleaseBlock(b, BlockBytes(b->Length));
        return nullptr;
    }

private:
    using Block = TextDetail::Block;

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
};

inline bool operator==(const TText& a, std::string_view b) {
    return a.View() == b;
}

// A path one pointer wide that shares the text of its folder: it holds its
// own last name and a counted reference to its parent's path, so the files
// and sub-folders of a folder keep that folder's characters once between
// them. Reading the full path builds it (Str, AppendTo), in time of its length
// plus its depth; Length and Name are immediate. Like TText it survives raw
// byte moves, and a zeroed TPathText is the empty path. Not atomic: the paths
// of a scan live on one thread.
class TPathText : public TCountedRef<TPathText, TextDetail::Node> {
public:
    TPathText() = default;
    // A path with no parent, holding all of its characters.
    explicit TPathText(std::string_view full) : TCountedRef(Make(nullptr, 0, full)) {}
    // A text is a path with no parent.
    TPathText(const TText& full) : TPathText(full.View()) {}
    // parent, then sep (when not 0, the path separator), then name.
    static TPathText Child(const TPathText& parent, char sep, std::string_view name) {
        if (sep != '\0' && sep != PathDelim) throw std::invalid_argument("not a path separator");
        TPathText t;
        t.FBlock = Make(parent.FBlock, sep ? 1 : 0, name);
        return t;
    }

    // The length of the full path.
    uint32_t Length() const { return FBlock ? FBlock->Length() : 0; }
    bool Empty() const { return Length() == 0; }
    // The characters this path holds itself: its last name, or all of it for
    // a path without parent. Terminated by a zero byte, for the system calls.
    std::string_view Name() const {
        return FBlock ? std::string_view(FBlock->Chars, FBlock->NameLength()) : std::string_view{};
    }
    const char* NameCStr() const { return FBlock ? FBlock->Chars : ""; }

    std::string Str() const {
        std::string s;
        AppendTo(s);
        return s;
    }
    // Appends the full path to s.
    void AppendTo(std::string& s) const {
        const size_t base = s.size();
        s.resize(base + Length());
        char* out = s.data() + base;
        // Each node knows where its name ends in the full path; fill from the
        // end so no node is visited twice, however deep.
        for (const Node* n = FBlock; n != nullptr; n = n->Parent) {
            const size_t end = n->Length();
            const size_t name = n->NameLength();
            std::memcpy(out + end - name, n->Chars, name);
            if (n->Bits & 1) out[end - name - 1] = PathDelim;
        }
    }
    bool operator==(std::string_view b) const {
        if (b.size() != Length()) return false;
        return Str() == b;
    }

    static TextDetail::Node* Free(TextDetail::Node* n) noexcept {
        TextDetail::Node* parent = n->Parent;
        ReleaseBlock(n, BlockBytes(n->NameLength()));
        return parent;
    }

private:
    using Node = TextDetail::Node;

    static Node* Make(Node* parent, size_t sep, std::string_view name) {
        if (parent == nullptr && name.empty()) return nullptr;
        if (parent == nullptr) sep = 0;
        const uint64_t length = (parent ? parent->Length() : 0) + sep + name.size();
        if (length > UINT32_MAX >> 1) throw std::length_error("path too long");
        auto* n = static_cast<Node*>(AllocateBlock(BlockBytes(name.size())));
        n->Refs = 1;
        n->Bits = static_cast<uint32_t>(length << 1 | sep);
        n->Parent = parent;
        if (parent) ++parent->Refs;
        char* chars = n->Chars;
        if (!name.empty()) std::memcpy(chars, name.data(), name.size());
        chars[name.size()] = '\0';
        return n;
    }

    static size_t BlockBytes(size_t nameLength) { return offsetof(Node, Chars) + nameLength + 1; }
};

// What the record buffers' raw moves rely on.
static_assert(sizeof(TText) == sizeof(void*) && std::is_standard_layout_v<TText>);
static_assert(sizeof(TPathText) == sizeof(void*) && std::is_standard_layout_v<TPathText>);
