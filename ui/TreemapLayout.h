// The treemap's model and geometry, without Qt: a tree of the files below one
// folder, nested by folder, and its squarified layout (Bruls, Huizing and van
// Wijk) into a rectangle. The tree holds views of the engine's path texts, so
// it lives only as long as the scan's records do; it owns everything else.
// Both run on any thread and stop early when their stop token asks.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

// One file as the scan recorded it; Ext is the caller's number for its type.
struct TTreemapFile {
    std::string_view Path;
    int64_t Size;
    int32_t Ext;
};

class TTreemapTree {
public:
    struct Node {
        int64_t Size;          // the file's, or the sum below the folder
        std::string_view Path; // the full path, without a trailing separator
        int32_t Parent;        // -1 for the root
        int32_t First;         // the children: Children[First, First + Count)
        int32_t Count;
        int32_t Ext; // -1 for a folder
        bool IsFolder() const { return Ext < 0; }
    };

    // Node 0 is the folder itself. Files of size 0 take no area and get no
    // node; a file whose path is not below rootPath lies in the root. A stop
    // request leaves an empty tree.
    static TTreemapTree Build(std::string_view rootPath, const std::vector<TTreemapFile>& files,
                              std::stop_token stop = {});

    std::vector<Node> Nodes;
    // Each folder's children, largest first, equal sizes by path.
    std::vector<int32_t> Children;

    bool Empty() const { return Nodes.empty() || Nodes[0].Size == 0; }
};

struct TTreemapTile {
    float X, Y, W, H;
    int32_t Node;  // in the tree
    int32_t End;   // the tile after this one's nested tiles
    int32_t Depth; // 0 for the root
    bool Framed;   // a sub-folder whose children lie Padding inside it
};

struct TTreemapLayoutOptions {
    // The frame around each sub-folder's group: its children lie this far inside.
    float Padding = 2.0f;
    // A group narrower or lower than this gets no frame.
    float FrameMinSide = 16.0f;
    // A tile narrower or lower than this is not made; its area stays its
    // group's (and is painted as the group).
    float MinSide = 1.0f;
};

// Tiles in pre-order: a folder's tile comes before the tiles inside it. Empty
// for an empty tree, a rectangle smaller than MinSide, or a stop request.
std::vector<TTreemapTile> LayoutTreemap(const TTreemapTree& tree, float width, float height,
                                        const TTreemapLayoutOptions& options = {},
                                        std::stop_token stop = {});

// The innermost tile at (x, y), or -1.
int32_t HitTreemapTile(const std::vector<TTreemapTile>& tiles, float x, float y);
