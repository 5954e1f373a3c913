// The treemap's tree and layout on small inputs: areas follow sizes, tiles
// nest by folder, squarified tiles are squarer than slice-and-dice, empty
// files take no room, the same files give the same map, and awkward trees
// (very deep, very many tiny files, paths off the folder) stay bounded. Also
// the reading of a real scan's records.
#include "../core/TempTree.h"
#include "scan/FolderAndExtInfo.h"
#include "ui/TreemapLayout.h"
#include "ui/TreemapSource.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Paths and sizes of one test tree; the strings outlive the tree's views.
struct TInput {
    // Paths and Sizes run in parallel: entry i of one belongs to entry i of the other, so both
    // must grow together.
    std::vector<std::string> Paths;
    std::vector<int64_t> Sizes;

    // The files refer to the strings in Paths and copy none. The input must therefore stay alive
    // and unchanged while the files, or a tree built from them, are in use. Every file gets
    // extension index 0, as these tests do not look at types.
    std::vector<TTreemapFile> Files() const {
        std::vector<TTreemapFile> files;
        for (size_t i = 0; i < Paths.size(); ++i)
            files.push_back({Paths[i], Sizes[i], 0});
        return files;
    }
};

TInput Flat(const std::vector<int64_t>& sizes, const std::string& root = "/r") {
    TInput in;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The index makes each path unique, even where sizes are equal or zero.
        in.Paths.push_back(root + "/f" + std::to_string(i));
        in.Sizes.push_back(sizes[i]);
    }
    return in;
}

// Three levels: /r/a/x/..., /r/a/..., /r/b/..., /r/...
TInput Nested() {
    // The totals used below follow from this table: /r/a/x has 560 bytes with its folder y, /r/a
    // has 1,510, /r/b has 620 and /r has 3,405. The deepest file, 10, lies four levels below the
    // root.
    TInput in;
    const char* paths[] = {"/r/a/x/1", "/r/a/x/2", "/r/a/3", "/r/a/4", "/r/b/5",
                           "/r/b/6",   "/r/b/7",   "/r/8",   "/r/9",   "/r/a/x/y/10"};
    const int64_t sizes[] = {400, 100, 900, 50, 300, 300, 20, 1200, 75, 60};
    for (size_t i = 0; i < std::size(paths); ++i) {
        in.Paths.push_back(paths[i]);
        in.Sizes.push_back(sizes[i]);
    }
    return in;
}

TInput Random(int n, unsigned seed) {
    // The seed is fixed, so one standard library gives the same sizes in each run. They are powers
    // of two with an exponent from 0 to 20, which spreads them from 1 byte to about a million with
    // as many small as large ones, and none is zero.
    std::mt19937 rng(seed);
    std::vector<int64_t> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(
            static_cast<int64_t>(std::pow(2.0, std::uniform_real_distribution<>(0, 20)(rng))));
    return Flat(sizes);
}

// A square gives 1 and anything longer gives more: 300 by 100 and 100 by 300 both give 3. Neither
// side may be zero.
double Aspect(const TTreemapTile& t) {
    return std::max(t.W / t.H, t.H / t.W);
}

// The classic slice-and-dice layout of the same tree, for comparison: each
// level cuts its rectangle in strips, across and down by turns.
void SliceAndDice(const TTreemapTree& tree, int32_t node, double x, double y, double w, double h,
                  int depth, std::vector<TTreemapTile>& out) {
    // The index of the subtree's end and the frame flag are left at 0 and false, as MeanAspect
    // does not read them.
    out.push_back({float(x), float(y), float(w), float(h), node, 0, depth, false});
    const TTreemapTree::Node& n = tree.Nodes[node];
    // The part of the rectangle already used, from 0 to 1. With children of 3 and 1 bytes in a
    // width of 800, the first gets 600 at x = 0 and the second 200 at x = 600.
    double pos = 0;
    for (int32_t i = 0; i < n.Count; ++i) {
        const int32_t c = tree.Children[n.First + i];
        const double share = double(tree.Nodes[c].Size) / double(n.Size);
        if (depth % 2 == 0)
            SliceAndDice(tree, c, x + pos * w, y, share * w, h, depth + 1, out);
        else
            SliceAndDice(tree, c, x, y + pos * h, w, share * h, depth + 1, out);
        pos += share;
    }
}

// Mean aspect ratio of the file tiles, weighted by area.
double MeanAspect(const TTreemapTree& tree, const std::vector<TTreemapTile>& tiles) {
    double sum = 0, weight = 0;
    for (const TTreemapTile& t : tiles) {
        // A folder's area is that of its files over again, so counting it would weigh them twice.
        if (tree.Nodes[t.Node].IsFolder()) continue;
        // Weighting keeps a few thin slivers from ruling the result: a 10 by 10 tile and a 30 by
        // 10 tile give (100 + 900) / 400 = 2.5.
        sum += Aspect(t) * t.W * t.H;
        weight += t.W * t.H;
    }
    return weight > 0 ? sum / weight : 0;
}

bool Inside(const TTreemapTile& inner, const TTreemapTile& outer, float pad) {
    // Positions are sums of floats, so an edge that should just touch its frame may miss it by a
    // rounding error.
    const float eps = 1e-3f;
    return inner.X >= outer.X + pad - eps && inner.Y >= outer.Y + pad - eps &&
           inner.X + inner.W <= outer.X + outer.W - pad + eps &&
           inner.Y + inner.H <= outer.Y + outer.H - pad + eps;
}

std::map<std::string, std::vector<float>> TilesByPath(const TTreemapTree& tree,
                                                      const std::vector<TTreemapTile>& tiles) {
    std::map<std::string, std::vector<float>> m;
    // The key is the path and not the node's index, so maps of two trees can be compared even if
    // their nodes are numbered differently. The last of the five values is the depth, which tests
    // read as [4].
    for (const TTreemapTile& t : tiles)
        m[std::string(tree.Nodes[t.Node].Path)] = {t.X, t.Y, t.W, t.H, float(t.Depth)};
    return m;
}

} // namespace

// Lets QTest store a TInput in a column of test data.
Q_DECLARE_METATYPE(TInput)

class TTreemapLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void areasFollowSizes_data() {
        QTest::addColumn<TInput>("input");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::newRow("one file") << Flat({10}) << 300.f << 200.f;
        QTest::newRow("two equal") << Flat({5, 5}) << 300.f << 200.f;
        QTest::newRow("six of the paper") << Flat({6, 6, 4, 3, 2, 2, 1}) << 600.f << 400.f;
        QTest::newRow("tall rectangle") << Flat({6, 6, 4, 3, 2, 2, 1}) << 90.f << 700.f;
        QTest::newRow("one dominant") << Flat({100000, 3, 2, 1}) << 500.f << 500.f;
        QTest::newRow("nested") << Nested() << 640.f << 480.f;
        QTest::newRow("beyond 32 bits")
            << Flat({int64_t(5) << 32, int64_t(3) << 32, int64_t(1) << 40}) << 400.f << 300.f;
        QTest::newRow("random 200") << Random(200, 7) << 800.f << 600.f;
        // Each of the two large files has about 2^62 bytes, so the three together come to about
        // 1.25 times 2^63, more than the folder's 64-bit total can hold. The areas must still
        // follow the sizes.
        const int64_t huge = std::numeric_limits<int64_t>::max() / 2;
        QTest::newRow("a total past 2^63") << Flat({huge, huge, huge / 2}) << 500.f << 400.f;
    }

    // Without frames every file's tile is its share of the rectangle.
    void areasFollowSizes() {
        QFETCH(TInput, input);
        QFETCH(float, width);
        QFETCH(float, height);
        const std::vector<TTreemapFile> files = input.Files();
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        // No frame and a smallest side of 0.01 pixels, so that no area is lost to borders and no
        // file is dropped for being small.
        const auto tiles = LayoutTreemap(tree, width, height, {0.0f, 16.0f, 0.01f});
        double total = 0;
        for (int64_t s : input.Sizes)
            total += double(s);
        // Pixels per byte. The sizes of the paper add up to 24, so in 600 by 400 a byte gets
        // 10,000 square pixels and a file of 6 gets 60,000. The total is summed in double, which
        // the row past 2^63 needs.
        const double scale = double(width) * height / total;
        int filesSeen = 0;
        double covered = 0;
        for (const TTreemapTile& t : tiles) {
            const TTreemapTree::Node& n = tree.Nodes[t.Node];
            if (n.IsFolder()) continue;
            ++filesSeen;
            const double want = double(n.Size) * scale;
            QVERIFY2(std::abs(double(t.W) * t.H - want) < 1.0,
                     qPrintable(QStringLiteral("%1: %2 px² for %3")
                                    .arg(QString::fromUtf8(n.Path.data(), n.Path.size()))
                                    .arg(t.W * t.H)
                                    .arg(want)));
            covered += double(t.W) * t.H;
        }
        QCOMPARE(filesSeen, int(input.Paths.size()));
        // Together with the check of each tile this shows that the files fill the rectangle
        // without a gap.
        QVERIFY(std::abs(covered - double(width) * height) < 1.0);
    }

    // Each tile lies inside its folder's frame, and its folder is its node's parent.
    void tilesNestByFolder() {
        const TInput input = Nested();
        const std::vector<TTreemapFile> files = input.Files();
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        const float pad = 3;
        const auto tiles = LayoutTreemap(tree, 640, 480, {pad, 16, 1});
        // In this size every node is large enough for a tile; the walk below depends on none being
        // left out.
        QCOMPARE(int(tiles.size()), int(tree.Nodes.size()));
        QCOMPARE(tree.Nodes[0].Size, int64_t(3405));
        // The stack of folder tiles around the current one, outermost first. A folder's tile comes
        // before the tiles inside it, and its End is the index just after the last of them.
        std::vector<int32_t> open{0};
        for (int32_t i = 1; i < int32_t(tiles.size()); ++i) {
            // Folders that ended before tile i are left. The root stays on the stack, as its End
            // lies after the last tile.
            while (tiles[open.back()].End <= i)
                open.pop_back();
            const TTreemapTile& parent = tiles[open.back()];
            QCOMPARE(tree.Nodes[tiles[i].Node].Parent, parent.Node);
            QCOMPARE(tiles[i].Depth, parent.Depth + 1);
            // The root never has a frame, and another folder has one only if its shorter side is
            // at least 16 pixels.
            QCOMPARE(parent.Framed, parent.Node != 0 && std::min(parent.W, parent.H) >= 16);
            QVERIFY(Inside(tiles[i], parent, parent.Framed ? pad : 0));
            if (tree.Nodes[tiles[i].Node].IsFolder()) open.push_back(i);
        }
        const auto byPath = TilesByPath(tree, tiles);
        QCOMPARE(byPath.at("/r/a/x/y/10")[4], 4.f);
        QCOMPARE(byPath.at("/r/a/x")[4], 2.f);
        // Children are kept with the largest first: /r/a with 1,510 comes before the file 8 with
        // 1,200, then /r/b and the file 9.
        QCOMPARE(tree.Nodes[tree.Children[tree.Nodes[0].First]].Size, int64_t(1510)); // /r/a
    }

    void squarerThanSliceAndDice_data() {
        QTest::addColumn<TInput>("input");
        QTest::newRow("random 50") << Random(50, 1);
        QTest::newRow("random 500") << Random(500, 2);
        QTest::newRow("equal 100") << Flat(std::vector<int64_t>(100, 7));
        QTest::newRow("nested") << Nested();
    }

    void squarerThanSliceAndDice() {
        QFETCH(TInput, input);
        const std::vector<TTreemapFile> files = input.Files();
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        // Without frames both layouts give a file the same area, so the means differ by shape
        // alone.
        const auto squarified = LayoutTreemap(tree, 800, 600, {0, 16, 0.01f});
        std::vector<TTreemapTile> sliced;
        SliceAndDice(tree, 0, 0, 0, 800, 600, 0, sliced);
        const double a = MeanAspect(tree, squarified);
        const double b = MeanAspect(tree, sliced);
        QVERIFY2(a < b,
                 qPrintable(QStringLiteral("squarified %1, slice-and-dice %2").arg(a).arg(b)));
        QVERIFY2(a < 3.0, qPrintable(QString::number(a)));
    }

    void emptyFilesTakeNoRoom() {
        TInput in = Flat({0, 10, 0, 30});
        in.Paths.push_back("/r/empty/a");
        in.Sizes.push_back(0);
        in.Paths.push_back("/r/empty/sub/b");
        in.Sizes.push_back(0);
        const std::vector<TTreemapFile> files = in.Files();
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        // f1 and f3 have bytes. /r/empty and its sub hold nothing but an empty file each, so these
        // folders get no node either.
        QCOMPARE(int(tree.Nodes.size()), 3); // the folder and its two files
        const auto tiles = LayoutTreemap(tree, 100, 100, {0, 16, 1});
        QCOMPARE(int(tiles.size()), 3);
        for (const TTreemapTile& t : tiles)
            QVERIFY(tree.Nodes[t.Node].Size > 0);

        const TInput none = Flat({0, 0});
        const std::vector<TTreemapFile> zero = none.Files();
        const TTreemapTree empty = TTreemapTree::Build("/r", zero);
        // With no bytes at all the tree counts as empty, and the layout gives no tile, not even
        // one for the root.
        QVERIFY(empty.Empty());
        QVERIFY(LayoutTreemap(empty, 100, 100).empty());
    }

    // Another order of the same files (the lists sort them) gives the same map.
    void sameFilesSameMap() {
        TInput in = Nested();
        for (int i = 0; i < 6; ++i) { // ties on size, told apart by path
            in.Paths.push_back("/r/b/tie" + std::to_string(i));
            in.Sizes.push_back(33);
        }
        std::vector<TTreemapFile> files = in.Files();
        const TTreemapTree first = TTreemapTree::Build("/r", files);
        const auto a = TilesByPath(first, LayoutTreemap(first, 500, 300));
        std::mt19937 rng(3);
        for (int round = 0; round < 5; ++round) {
            // The trees refer to the strings in the input and not to places in this vector, so
            // shuffling it leaves the first tree intact.
            std::shuffle(files.begin(), files.end(), rng);
            const TTreemapTree again = TTreemapTree::Build("/r", files);
            QVERIFY(TilesByPath(again, LayoutTreemap(again, 500, 300)) == a);
        }
    }

    // 200,000 files of one byte beside one large file in a 100 by 100 map:
    // the small ones cannot each have a pixel and are left to their group.
    void subPixelTilesMergeIntoTheirGroup() {
        TInput in;
        in.Paths.push_back("/r/big");
        in.Sizes.push_back(1000000);
        for (int i = 0; i < 200000; ++i) {
            in.Paths.push_back("/r/small/s" + std::to_string(i));
            in.Sizes.push_back(1);
        }
        const std::vector<TTreemapFile> files = in.Files();
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        // 200,001 files and the two folders /r and /r/small. The tree keeps every file; it is the
        // layout that leaves tiles out.
        QCOMPARE(int(tree.Nodes.size()), 200003);
        const auto tiles = LayoutTreemap(tree, 100, 100, {1, 16, 1});
        // The small files share a sixth of the map, about 1,667 pixels, which is less than a
        // hundredth of a pixel for each. The number of tiles has to follow the pixels, not the
        // files.
        QVERIFY(tiles.size() <= 100 * 100);
        for (const TTreemapTile& t : tiles)
            QVERIFY(t.W >= 1 && t.H >= 1);
        const auto byPath = TilesByPath(tree, tiles);
        QVERIFY(byPath.count("/r/big"));
        QVERIFY(byPath.count("/r/small")); // the group stays, holding their area
    }

    // A chain of 20,000 folders: no recursion to run out of stack.
    void veryDeepTree() {
        std::string path = "/r";
        for (int i = 0; i < 20000; ++i)
            path += "/d";
        TInput in;
        in.Paths.push_back(path + "/leaf");
        in.Sizes.push_back(5);
        in.Paths.push_back("/r/top");
        in.Sizes.push_back(5);
        const std::vector<TTreemapFile> files = in.Files();
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        // The 20,000 folders of the chain, /r itself and two files.
        QCOMPARE(int(tree.Nodes.size()), 20003);
        const auto flat = LayoutTreemap(tree, 400, 200, {0, 16, 1});
        QCOMPARE(int(flat.size()), 20003);
        int32_t deepest = 0;
        for (const TTreemapTile& t : flat)
            deepest = std::max(deepest, t.Depth);
        // The root has depth 0 and the last folder 20,000, so the leaf in it has one more.
        QCOMPARE(deepest, 20001);
        // Without frames all folders of the chain cover the same rectangle, and the hit has to go
        // through all of them to the leaf.
        const int32_t hit = HitTreemapTile(flat, 1, 1);
        QVERIFY(hit > 0);
        QVERIFY(tree.Nodes[flat[hit].Node].Path.ends_with("/leaf"));
        // Framed, the chain shrinks until its groups are too small for frames.
        const auto framed = LayoutTreemap(tree, 400, 200, {2, 16, 1});
        QCOMPARE(int(framed.size()), 20003);
        const TTreemapTile& leaf = framed[size_t(HitTreemapTile(framed, 100, 100))];
        QVERIFY(tree.Nodes[leaf.Node].Path.ends_with("/leaf"));
        // A frame of 2 pixels takes 4 from each side. Starting from a half of 200 by 200, sides of
        // 200, 196 and so on down to 16 are framed; the 12 pixels then left are handed on without
        // frames to the leaf.
        QVERIFY(std::min(leaf.W, leaf.H) >= 1 && std::min(leaf.W, leaf.H) < 16);
    }

    void pathsAgainstTheFolder_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("parents");
        QTest::newRow("the file system's root") << "/" << QStringList{"/a", "/usr/b", "/usr/lib/c"}
                                                << QStringList{"/", "/usr", "/usr/lib"};
        QTest::newRow("root given with its separator")
            << "/r/" << QStringList{"/r/a", "/r/s/b"} << QStringList{"/r", "/r/s"};
        QTest::newRow("a sibling with the same start is not below")
            << "/r" << QStringList{"/rx/a", "/r/b"} << QStringList{"/r", "/r"};
        QTest::newRow("a path off the folder lies in it")
            << "/r" << QStringList{"/elsewhere/a", "name-only"} << QStringList{"/r", "/r"};
    }

    void pathsAgainstTheFolder() {
        QFETCH(QString, root);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, parents);
        // Owns the bytes of the paths. It is filled completely before any file refers to it, as a
        // growing vector moves its strings and would leave the views behind.
        std::vector<std::string> keep;
        for (const QString& p : paths)
            keep.push_back(p.toStdString());
        const std::string rootBytes = root.toStdString();
        std::vector<TTreemapFile> files;
        for (const std::string& p : keep)
            files.push_back({p, 10, 0});
        const TTreemapTree tree = TTreemapTree::Build(rootBytes, files);
        // Every path counts towards the root, also one that does not lie below it.
        QCOMPARE(tree.Nodes[0].Size, int64_t(10 * paths.size()));
        for (int i = 0; i < paths.size(); ++i) {
            const auto it = std::find_if(tree.Nodes.begin(), tree.Nodes.end(), [&](const auto& n) {
                return !n.IsFolder() && n.Path == keep[size_t(i)];
            });
            QVERIFY(it != tree.Nodes.end());
            // A root given as /r/ is expected back as /r, so a parent's path has no trailing
            // separator, except for / itself.
            QCOMPARE(QString::fromStdString(std::string(tree.Nodes[it->Parent].Path)), parents[i]);
        }
    }

    void hitFindsTheInnermostTile() {
        const TInput input = Nested();
        const std::vector<TTreemapFile> files = input.Files();
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        const auto tiles = LayoutTreemap(tree, 640, 480, {2, 16, 1});
        for (int32_t i = 0; i < int32_t(tiles.size()); ++i) {
            // The middle of a folder normally belongs to a tile inside it, so only files must find
            // themselves.
            if (tree.Nodes[tiles[i].Node].IsFolder()) continue;
            const TTreemapTile& t = tiles[i];
            QCOMPARE(HitTreemapTile(tiles, t.X + t.W / 2, t.Y + t.H / 2), i);
        }
        QCOMPARE(HitTreemapTile(tiles, -1, 5), -1);
        // The right edge is outside: with a width of 640, x runs from 0 to just below 640.
        QCOMPARE(HitTreemapTile(tiles, 640, 5), -1);
        QCOMPARE(HitTreemapTile({}, 1, 1), -1);
    }

    void stopRequestLeavesNothing() {
        const TInput input = Random(20000, 5);
        const std::vector<TTreemapFile> files = input.Files();
        std::stop_source stop;
        // The stop is requested before the work starts, which makes the outcome independent of
        // timing.
        stop.request_stop();
        QVERIFY(TTreemapTree::Build("/r", files, stop.get_token()).Nodes.empty());
        const TTreemapTree tree = TTreemapTree::Build("/r", files);
        QVERIFY(LayoutTreemap(tree, 2000, 2000, {}, stop.get_token()).empty());
        // The same tree without a stop gives tiles, so the empty result above comes from the
        // request and not from the input.
        QVERIFY(!LayoutTreemap(tree, 2000, 2000).empty());
    }

    // Read from a real scan: every file with bytes, once, each folder's total
    // as the scan summed it; whole extensions per slice.
    void readsTheScansRecords() {
        TempTree t;
        t.Dir("a");
        t.Dir("a/deep");
        t.Dir("b");
        t.Dir("empty");
        t.File("top.txt", 1000);
        t.File("a/x.JPG", 5000);
        t.File("a/y.jpg", 7000);
        t.File("a/deep/z.txt", 300);
        t.File("a/deep/zero.txt", 0);
        t.File("b/name with spaces", 2500);
        t.File("b/odd\xff\x01name.bin", 40);
        TFolderAndExtInfo info;
        QVERIFY(info.Scan(t.Root()));

        TTreemapSource source;
        source.Begin(info, -1);
        QVERIFY(source.Active());
        // Starts at 1 because the last Step, which returns true, ends the loop without being
        // counted.
        int steps = 1;
        while (!source.Step(std::chrono::steady_clock::duration::zero()))
            ++steps;
        // A slice with no time at all still reads one whole type and then stops, so the work moves
        // on however short the slices are.
        QCOMPARE(steps, int(source.ExtensionTexts().size()));
        // The empty zero.txt is among the seven files read; it is dropped when the tree is built,
        // which leaves six.
        QCOMPARE(int(source.Files().size()), 7);
        const TTreemapTree root = TTreemapTree::Build(source.FolderPath(), source.Files());
        QCOMPARE(root.Nodes[0].Size, info.TotalSize());
        QCOMPARE(int(root.Nodes.size()), 1 + 3 + 6); // a, a/deep, b; files with bytes

        for (int32_t i = 0; i < info.Folders.Count(); ++i) {
            const TFolderRec& rec = info.Folders.Items[i];
            source.Begin(info, i);
            // An hour is more than the reading needs, so the slicing plays no part in the check of
            // the folders.
            while (!source.Step(std::chrono::hours(1))) {
            }
            const TTreemapTree tree = TTreemapTree::Build(source.FolderPath(), source.Files());
            QCOMPARE(tree.Nodes[0].Size, rec.Size);
            QVERIFY(tree.Nodes[0].Path == rec.Path.Str());
            for (const auto& n : tree.Nodes) {
                if (n.IsFolder()) continue;
                // .JPG and .jpg are one type of the folder
                const std::string_view ext = source.ExtensionTexts()[size_t(n.Ext)];
                const std::string_view own = ExtractFileExt(n.Path);
                QCOMPARE(QByteArray(ext.data(), qsizetype(ext.size())).toLower(),
                         QByteArray(own.data(), qsizetype(own.size())).toLower());
            }
        }
        // The lists put the buffer in size order between two slices: what was
        // read is read again in the new order, every file once.
        TFolderAndExtInfo again;
        QVERIFY(again.Scan(t.Root()));
        // The sort below has to change the order, or the test would not reach the case it is for.
        QVERIFY(!again.Extensions.SortedBySize());
        source.Begin(again, -1);
        // Two types are read before the sort, and neither slice is the last, so the order changes
        // in the middle of the reading.
        QVERIFY(!source.Step(std::chrono::steady_clock::duration::zero()));
        QVERIFY(!source.Step(std::chrono::steady_clock::duration::zero()));
        again.Extensions.SortBySize();
        while (!source.Step(std::chrono::steady_clock::duration::zero())) {
        }
        QCOMPARE(int(source.Files().size()), 7);
        std::set<std::string_view> seen;
        for (const TTreemapFile& f : source.Files()) {
            // The insertion fails for a path that is already there, so with the count of 7 this
            // shows that no file is missing or read twice.
            QVERIFY(seen.insert(f.Path).second);
            const std::string_view ext = source.ExtensionTexts()[size_t(f.Ext)];
            // After the sort, the indexes of the files must fit the new order of the records,
            // including those of types read before it.
            QVERIFY(ext == again.Extensions.Items[f.Ext].Ext.View());
            QCOMPARE(
                QByteArray(ext.data(), qsizetype(ext.size())).toLower(),
                QByteArray(ExtractFileExt(f.Path).data(), qsizetype(ExtractFileExt(f.Path).size()))
                    .toLower());
        }

        source.Begin(info, info.Folders.Count());
        QVERIFY(!source.Active());
        // With nothing to read Step reports the end at once, so a loop that waits for true also
        // ends for an index past the last folder.
        QVERIFY(source.Step(std::chrono::hours(1)));
    }

    // A type with many files is read over several slices; the file list
    // sorting its files in between (which moves files of equal size) has
    // every file read once all the same.
    void readsALargeTypeInSlices() {
        TempTree t;
        constexpr int kFiles = 1500;
        int64_t total = 0;
        for (int i = 0; i < kFiles; ++i) {
            // Sizes run from 1 to 7 bytes over 1,500 files, so each size is shared by more than
            // 200 of them and sorting has many ties to move.
            t.File("f" + std::to_string(i) + ".dat", 1 + i % 7);
            total += 1 + i % 7;
        }
        TFolderAndExtInfo info;
        QVERIFY(info.Scan(t.Root()));
        QCOMPARE(info.Extensions.Count(), 1);
        TTreemapSource source;
        source.Begin(info, -1);
        int slices = 0;
        while (!source.Step(std::chrono::steady_clock::duration::zero())) {
            ++slices;
            // A slice that is not the last must have left files unread.
            QVERIFY(source.Files().size() < size_t(kFiles));
            // Sorted once from the walk's order, then again in size order.
            if (slices <= 2) info.Extensions.Files(0).Sort();
        }
        // More than two slices mean that both sorts took place while files were still to be read.
        QVERIFY(slices > 2);
        QCOMPARE(int(source.Files().size()), kFiles);
        std::set<std::string_view> seen;
        int64_t sum = 0;
        for (const TTreemapFile& f : source.Files()) {
            QVERIFY(seen.insert(f.Path).second);
            sum += f.Size;
        }
        QCOMPARE(sum, total);
    }
};

// Tree, layout and source need no window, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TTreemapLayoutTest)
#include "TreemapLayout_test.moc"
