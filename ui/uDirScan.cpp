#include "ui/uDirScan.h"

#include "platform/ListingCursor.h"
#include "platform/Paths.h"

#include <memory>

namespace {

template <class TSearch> struct TLevel {
    TSearch Search;
    std::string Path;
};

void SetFoldersOnly(TDirectorySearch& search, bool on) {
    search.SetFoldersOnly(on);
}
// The read-ahead's readers stat every entry.
void SetFoldersOnly(TListingCursor&, bool) {}

// TSearch: a TDirectorySearch for one folder, or a TListingCursor over a
// read-ahead for a tree; open starts the root's.
template <class TSearch, class TOpen>
void Enumerate(std::string_view Path, bool Recurse, int32_t UserValue,
               const TDirScanEvent& OnFolder, const TDirScanEvent& OnFile, const TOpen& open) {
    using TLevel = TLevel<TSearch>;
    std::vector<std::unique_ptr<TLevel>> stack;
    auto root = std::make_unique<TLevel>();
    root->Path = std::string(StripTrailingDelim(Path));
    // Without a file callback only folders matter: the listing's entry type
    // spares a stat of every file.
    const bool foldersOnly = !OnFile;
    SetFoldersOnly(root->Search, foldersOnly);
    if (open(root->Search, root->Path.c_str()) != 0) return;
    stack.push_back(std::move(root));

    while (!stack.empty()) {
        TLevel& top = *stack.back();
        TSearchRec entry;
        if (!top.Search.Next(entry)) {
            stack.pop_back();
            continue;
        }
        bool stop = false;
        if (entry.IsDir) {
            const bool skipped = entry.IsReparse;
            if (skipped || (!OnFolder && !Recurse)) continue;
            const std::string fullName = JoinPath(top.Path, entry.Name);
            if (OnFolder) OnFolder(top.Path, fullName, entry, UserValue, stop);
            if (stop) {
                stack.pop_back();
                continue;
            }
            if (Recurse) {
                auto child = std::make_unique<TLevel>();
                SetFoldersOnly(child->Search, foldersOnly);
                // A folder that cannot be opened reports nothing, like an
                // unreadable root.
                if (child->Search.OpenChild(top.Search, entry.Name.data()) == 0) {
                    child->Path = fullName;
                    stack.push_back(std::move(child));
                }
            }
        } else if (OnFile) {
            OnFile(top.Path, JoinPath(top.Path, entry.Name), entry, UserValue, stop);
            if (stop) stack.pop_back();
        }
    }
}

} // namespace

void EnumDirectory(std::string_view Path, bool Recurse, int32_t UserValue,
                   const TDirScanEvent& OnFolder, const TDirScanEvent& OnFile) {
    if (Path.empty()) return;
    if (!Recurse) {
        Enumerate<TDirectorySearch>(Path, false, UserValue, OnFolder, OnFile,
                                    [](TDirectorySearch& s, const char* p) { return s.Open(p); });
        return;
    }
    // Going down, the levels' listings come from a read-ahead without
    // workers, which keeps a descriptor for a few levels only; and an explicit
    // stack instead of recursion: a tree many thousands of levels deep must
    // neither run out of descriptors nor of call stack.
    TFolderReadAhead ahead(1, nullptr);
    Enumerate<TListingCursor>(Path, true, UserValue, OnFolder, OnFile,
                              [&ahead](TListingCursor& s, const char* p) { return s.Open(p, ahead); });
}

void TGFObject::AddFolder(std::string_view, std::string_view FullName, const TSearchRec& SearchRec,
                          int32_t, bool&) {
    if (Options & gfNamesOnly)
        Strings.emplace_back(SearchRec.Name);
    else
        Strings.emplace_back(FullName);
}

void TGFFolderExistsObj::FolderFound(std::string_view, std::string_view, const TSearchRec&, int32_t,
                                     bool& Stop) {
    Found = true;
    Stop = true;
}

void GetSubFolders(std::string_view Path, std::vector<std::string>& Strings, uint8_t Options) {
    TGFObject collector(Strings, Options);
    EnumDirectory(
        Path, (Options & gfRecursive) != 0, 0,
        [&collector](std::string_view p, std::string_view f, const TSearchRec& r, int32_t v,
                     bool& s) { collector.AddFolder(p, f, r, v, s); },
        nullptr);
}

bool HasSubFolders(std::string_view Path) {
    TGFFolderExistsObj probe;
    EnumDirectory(
        Path, false, 0,
        [&probe](std::string_view p, std::string_view f, const TSearchRec& r, int32_t v, bool& s) {
            probe.FolderFound(p, f, r, v, s);
        },
        nullptr);
    return probe.Found;
}
