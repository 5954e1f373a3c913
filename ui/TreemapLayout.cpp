#include "ui/TreemapLayout.h"

#include "platform/Paths.h"
#include "util/ResultTexts.h"
#include "util/SizeMath.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// How often the long loops look at their stop token.
constexpr uint32_t kStopCheckEvery = 4096;

std::string_view FolderOf(std::string_view path) {
    return StripTrailingDelim(FolderPart(path));
}

bool IsBelow(std::string_view path, std::string_view root) {
    if (path.size() <= root.size() || path.substr(0, root.size()) != root) return false;
    return root.back() == PathDelim || path[root.size()] == PathDelim;
}

// The folders met so far, by path: open addressing over part of each hash,
// with the paths in a list of their own. A million files make a million
// lookups; a node-based map, or one that reaches into the large node list,
// spends most of the build waiting for memory.
class TFolderTable {
public:
    TFolderTable() : FSlots(1024) {}

    // The node of path, or -1.
    int32_t Find(std::string_view path, size_t hash) const {
        const auto tag = static_cast<uint32_t>(hash >> 32);
        for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const TSlot& s = FSlots[i];
            if (s.Folder == 0) return -1;
            const auto folder = static_cast<size_t>(s.Folder - 1);
            if (s.Tag == tag && FPaths[folder] == path) return FNodes[folder];
        }
    }

    void Insert(std::string_view path, size_t hash, int32_t node) {
        if (2 * (FPaths.size() + 1) > FSlots.size()) Grow();
        FPaths.push_back(path);
        FNodes.push_back(node);
        FHashes.push_back(hash);
        Place(hash, static_cast<int32_t>(FPaths.size()));
    }

private:
    struct TSlot {
        uint32_t Tag = 0;   // the hash's upper half
        int32_t Folder = 0; // 1 + the index in the lists; 0 for a free slot
    };

    size_t Mask() const { return FSlots.size() - 1; }

    void Place(size_t hash, int32_t folder) {
        size_t i = hash & Mask();
        while (FSlots[i].Folder != 0)
            i = (i + 1) & Mask();
        FSlots[i] = {static_cast<uint32_t>(hash >> 32), folder};
    }

    void Grow() {
        FSlots.assign(FSlots.size() * 2, TSlot());
        for (size_t f = 0; f < FHashes.size(); ++f)
            Place(FHashes[f], static_cast<int32_t>(f + 1));
    }

    std::vector<TSlot> FSlots;
    std::vector<std::string_view> FPaths;
    std::vector<int32_t> FNodes;
    std::vector<size_t> FHashes;
};

} // namespace

TTreemapTree TTreemapTree::Build(std::string_view rootPath, const std::vector<TTreemapFile>& files,
                                 std::stop_token stop) {
    TTreemapTree tree;
    const std::string_view root = StripTrailingDelim(rootPath);
    std::vector<Node>& nodes = tree.Nodes;
    // Room for the files and a folder for every few of them, so that the
    // large list is not copied while it grows.
    nodes.reserve(files.size() + files.size() / 4 + 1);
    nodes.push_back({0, root, -1, 0, 0, -1});

    TFolderTable folders;
    const std::hash<std::string_view> hasher;
    std::vector<std::string_view> missing;
    // Files of one folder tend to come together: the last folder saves a lookup.
    std::string_view lastFolder;
    int32_t lastNode = 0;
    uint32_t sinceCheck = 0;

    auto folderNode = [&](std::string_view dir) -> int32_t {
        if (dir.empty() || !IsBelow(dir, root)) return 0;
        missing.clear();
        int32_t parent = 0;
        for (std::string_view d = dir; IsBelow(d, root); d = FolderOf(d)) {
            const int32_t found = folders.Find(d, hasher(d));
            if (found > 0) {
                parent = found;
                break;
            }
            missing.push_back(d);
        }
        // Parents are made before their children, so a node's index is
        // always larger than its parent's.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const auto index = static_cast<int32_t>(nodes.size());
            nodes.push_back({0, *it, parent, 0, 0, -1});
            folders.Insert(*it, hasher(*it), index);
            parent = index;
        }
        return parent;
    };

    for (const TTreemapFile& f : files) {
        if (++sinceCheck == kStopCheckEvery) {
            sinceCheck = 0;
            if (stop.stop_requested()) return {};
        }
        if (f.Size <= 0) continue;
        const std::string_view dir = FolderOf(f.Path);
        if (nodes.size() == 1 || dir != lastFolder) {
            lastFolder = dir;
            lastNode = dir == root ? 0 : folderNode(dir);
        }
        nodes.push_back({f.Size, f.Path, lastNode, 0, 0, f.Ext < 0 ? 0 : f.Ext});
    }

    // Children come after their parents: one pass from the end sums sizes.
    std::vector<int32_t> counts(nodes.size(), 0);
    for (size_t i = nodes.size() - 1; i > 0; --i) {
        Node& n = nodes[i];
        nodes[n.Parent].Size = AddSizes(nodes[n.Parent].Size, n.Size);
        ++counts[n.Parent];
    }
    int32_t offset = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].First = offset;
        offset += counts[i];
    }
    tree.Children.resize(nodes.size() - 1);
    for (size_t i = 1; i < nodes.size(); ++i) {
        Node& parent = nodes[nodes[i].Parent];
        tree.Children[parent.First + parent.Count++] = static_cast<int32_t>(i);
    }
    if (stop.stop_requested()) return {};
    for (const Node& n : nodes) {
        if (n.Count < 2) continue;
        auto begin = tree.Children.begin() + n.First;
        std::sort(begin, begin + n.Count, [&nodes](int32_t a, int32_t b) {
            const Node& x = nodes[a];
            const Node& y = nodes[b];
            if (x.Size != y.Size) return x.Size > y.Size;
            return x.Path < y.Path;
        });
    }
    return tree;
}

namespace {

struct TRect {
    double X, Y, W, H;
};

struct TPlaced {
    int32_t Node;
    TRect Rect;
};

// Lays the children of one folder into rect, row by row, each row along the
// shorter side, a child joining the row while it makes the row's worst aspect
// ratio no worse. Children whose tile would be smaller than minSide are left
// out; what they would have covered stays the folder's.
void Squarify(const TTreemapTree& tree, const TTreemapTree::Node& folder, TRect rect,
              double minSide, std::vector<TPlaced>& out) {
    const int32_t* kids = tree.Children.data() + folder.First;
    const int32_t n = folder.Count;
    double total = 0;
    for (int32_t i = 0; i < n; ++i)
        total += static_cast<double>(tree.Nodes[kids[i]].Size);
    if (total <= 0) return;
    const double scale = rect.W * rect.H / total;
    const double minArea = minSide * minSide;
    auto area = [&](int32_t i) { return static_cast<double>(tree.Nodes[kids[i]].Size) * scale; };

    int32_t i = 0;
    while (i < n && rect.W >= minSide && rect.H >= minSide) {
        // Largest first: once one child cannot reach a pixel, none after it can.
        const double first = area(i);
        if (first < minArea) break;
        const double side = std::min(rect.W, rect.H);
        const double side2 = side * side;
        double sum = 0;
        double worst = std::numeric_limits<double>::infinity();
        int32_t j = i;
        while (j < n) {
            const double a = area(j);
            if (a < minArea) break;
            const double s = sum + a;
            const double w = std::max(side2 * first / (s * s), s * s / (side2 * a));
            if (j > i && w > worst) break;
            sum = s;
            worst = w;
            ++j;
        }
        const double thickness = std::min(sum / side, std::max(rect.W, rect.H));
        const bool column = rect.W >= rect.H; // the row stands at the left
        double pos = column ? rect.Y : rect.X;
        const double end = column ? rect.Y + rect.H : rect.X + rect.W;
        for (int32_t k = i; k < j; ++k) {
            const double len = k + 1 == j ? end - pos : area(k) / thickness;
            const TRect r =
                column ? TRect{rect.X, pos, thickness, len} : TRect{pos, rect.Y, len, thickness};
            pos += len;
            if (r.W >= minSide && r.H >= minSide) out.push_back({kids[k], r});
        }
        if (column) {
            rect.X += thickness;
            rect.W -= thickness;
        } else {
            rect.Y += thickness;
            rect.H -= thickness;
        }
        i = j;
    }
}

} // namespace

std::vector<TTreemapTile> LayoutTreemap(const TTreemapTree& tree, float width, float height,
                                        const TTreemapLayoutOptions& options,
                                        std::stop_token stop) {
    std::vector<TTreemapTile> tiles;
    const double minSide = std::max(options.MinSide, 1e-3f);
    if (tree.Empty() || !(width >= minSide) || !(height >= minSide)) return tiles;

    // The children waiting to be tiled, as a stack: a folder's children are
    // pushed above its siblings and gone before the next sibling's turn, so
    // the tiles come out in pre-order however deep the tree is.
    struct TFrame {
        int32_t Tile;
        size_t Begin, Next, End;
    };
    std::vector<TPlaced> pending;
    std::vector<TFrame> frames;
    const double pad = std::max(0.0f, options.Padding);

    auto openFolder = [&](int32_t tile, const TRect& inner, int32_t node) {
        const size_t begin = pending.size();
        Squarify(tree, tree.Nodes[node], inner, minSide, pending);
        frames.push_back({tile, begin, begin, pending.size()});
    };

    tiles.push_back({0, 0, width, height, 0, 1, 0, false});
    openFolder(0, {0, 0, width, height}, 0);
    uint32_t sinceCheck = 0;
    while (!frames.empty()) {
        TFrame& f = frames.back();
        if (f.Next == f.End) {
            tiles[f.Tile].End = static_cast<int32_t>(tiles.size());
            pending.resize(f.Begin);
            frames.pop_back();
            continue;
        }
        if (++sinceCheck == kStopCheckEvery) {
            sinceCheck = 0;
            if (stop.stop_requested()) return {};
        }
        const TPlaced p = pending[f.Next++];
        const auto index = static_cast<int32_t>(tiles.size());
        const int32_t depth = tiles[f.Tile].Depth + 1;
        tiles.push_back({static_cast<float>(p.Rect.X), static_cast<float>(p.Rect.Y),
                         static_cast<float>(p.Rect.W), static_cast<float>(p.Rect.H), p.Node,
                         index + 1, depth, false});
        if (!tree.Nodes[p.Node].IsFolder()) continue;
        // Frames around small groups would cover them in lines: those lay
        // their files out edge to edge.
        const bool framed = pad > 0 && std::min(p.Rect.W, p.Rect.H) >= options.FrameMinSide;
        tiles.back().Framed = framed;
        const double in = framed ? pad : 0;
        const TRect inner{p.Rect.X + in, p.Rect.Y + in, p.Rect.W - 2 * in, p.Rect.H - 2 * in};
        if (inner.W >= minSide && inner.H >= minSide) openFolder(index, inner, p.Node);
    }
    return tiles;
}

int32_t HitTreemapTile(const std::vector<TTreemapTile>& tiles, float x, float y) {
    auto inside = [x, y](const TTreemapTile& t) {
        return x >= t.X && x < t.X + t.W && y >= t.Y && y < t.Y + t.H;
    };
    if (tiles.empty() || !inside(tiles[0])) return -1;
    int32_t hit = 0;
    int32_t i = 1;
    while (i < tiles[hit].End) {
        if (inside(tiles[i])) {
            hit = i++;
        } else {
            i = tiles[i].End;
        }
    }
    return hit;
}
