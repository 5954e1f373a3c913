// Replays the inputs kept from fuzzing the scan file reader
// (scripts/fuzz-scanfile): each is read whole and in small blocks, and both
// give the same answer, as does the walk over the file as it is read; a tree
// that is read holds together.
#include "scan/FolderAndExtInfo.h"
#include "scanfile/ScanFileReader.h"
#include "scanfile/ScanFileScan.h"
#include "scanfile/ScanFileStreamSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

TEST(ScanFileCorpus, EveryKeptInputReadsSafely) {
    namespace fs = std::filesystem;
    size_t files = 0, read = 0;
    for (const auto& entry : fs::directory_iterator(QUORVIX_SCANFILE_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};

        TScanFileTree tree, pieces;
        TScanFileError error, piecesError;
        const bool ok = ReadScanFile(path, tree, error);
        EXPECT_EQ(ParseScanFile(bytes, path, pieces, piecesError, 3), ok);

        // Walked as it is read, the file is taken or refused as the tree
        // reader takes or refuses it, and gives the walk over that tree.
        TScanFileStream stream;
        TFolderAndExtInfo streamed, whole;
        stream.Open(path);
        EXPECT_EQ(ScanFromFile(streamed, stream), ok);
        if (ok) {
            EXPECT_TRUE(ScanFromFile(whole, tree));
            EXPECT_EQ(streamed.TotalSize(), whole.TotalSize());
            EXPECT_EQ(streamed.Folders.Count(), whole.Folders.Count());
            EXPECT_EQ(streamed.Extensions.Count(), whole.Extensions.Count());
            EXPECT_EQ(streamed.Errors().size(), whole.Errors().size());
        } else {
            EXPECT_EQ(stream.Error().Text(), error.Text());
            EXPECT_EQ(streamed.Folders.Count(), 0);
        }
        if (!ok) {
            EXPECT_EQ(error.Text(), piecesError.Text());
            EXPECT_LE(error.Offset, bytes.size());
            EXPECT_TRUE(tree.Folders.empty() && tree.Entries.empty());
            continue;
        }
        ++read;
        EXPECT_EQ(tree.Names, pieces.Names);
        EXPECT_FALSE(tree.Folders.empty());
        size_t listed = 0;
        for (size_t f = 0; f < tree.Folders.size(); ++f) {
            listed += tree.Folders[f].Count;
            for (const TScanFileEntry& e : tree.EntriesOf(tree.Folders[f])) {
                EXPECT_GE(e.Size, 0);
                if (e.IsDir()) {
                    EXPECT_GT(e.Folder, f);
                }
                EXPECT_EQ(tree.Name(e).find('/'), std::string_view::npos);
            }
        }
        EXPECT_EQ(listed, tree.Entries.size());
        EXPECT_EQ(tree.Folders.size(), 1 + static_cast<size_t>(std::count_if(
                                               tree.Entries.begin(), tree.Entries.end(),
                                               [](const TScanFileEntry& e) { return e.IsDir(); })));
    }
    EXPECT_GT(files, 0u);
    // The seeds of real files from ncdu and gdu are among those read.
    EXPECT_GE(read, 2u);
}
