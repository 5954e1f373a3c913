// A folder tree made by a test in a fresh temporary folder and removed with
// it: folders, files of any size (sparse, so size costs no disk), links,
// FIFOs. Paths given to it are relative to its root.
#pragma once

#include "platform/Paths.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return FRoot; }
    std::string Path(const std::string& rel) const { return FRoot + PathDelim + rel; }

    void Dir(const std::string& rel);
    void File(const std::string& rel, int64_t size);
    void Link(const std::string& target, const std::string& rel);
    void Fifo(const std::string& rel);
    // Mounts a fresh tmpfs of size ("16m", "512k") on an existing folder;
    // false where mounting is refused.
    bool MountTmpfs(const std::string& rel, const std::string& size = "16m");
    // Mounts the folder from (a full path) again on the folder rel; false
    // where mounting is refused.
    bool BindMount(const std::string& from, const std::string& rel);

private:
    std::string FRoot;
    std::vector<std::string> FMounts;
};

// While alive, the process cannot read what its file permissions forbid,
// even as root (the capabilities that bypass them are dropped from the
// effective set and restored after).
class WithoutReadOverride {
public:
    WithoutReadOverride();
    ~WithoutReadOverride();

private:
    bool FDropped = false;
};

// Runs fn in a forked child as the user nobody, in a tree that user may
// read (the tree's root is opened to everyone first). Gives what fn gave
// ("" for success), or why it could not run.
std::string AsNobody(const TempTree& tree, const std::function<std::string()>& fn);
