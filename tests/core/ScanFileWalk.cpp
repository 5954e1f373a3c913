#include "ScanFileWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct TListed {
    std::string Name;
    struct stat St;
};

TScanFileItem ItemOf(const TListed& e, uint64_t parentDev) {
    TScanFileItem item;
    item.Name = e.Name;
    item.Dev = e.St.st_dev;
    item.Ino = e.St.st_ino;
    item.NLink = static_cast<uint32_t>(e.St.st_nlink);
    if (S_ISDIR(e.St.st_mode)) {
        if (e.St.st_dev != parentDev) item.Excluded = sxOtherFs;
        else item.Flags = sfDir;
        item.NLink = 0;
    } else if (S_ISLNK(e.St.st_mode)) {
        item.Flags = sfNotReg;
    } else if (S_ISREG(e.St.st_mode)) {
        item.Size = e.St.st_size;
        item.DiskSize = e.St.st_blocks * 512;
    }
    return item;
}

std::vector<TListed> List(int fd) {
    std::vector<TListed> entries;
    const int dup = ::dup(fd);
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
        ::close(dup);
        return entries;
    }
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        TListed e{name, {}};
        if (::fstatat(fd, d->d_name, &e.St, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return entries;
}

void WalkFolder(int fd, uint64_t dev, TScanFileWriter& writer, TWalkOrder order) {
    const std::vector<TListed> entries = List(fd);
    auto descend = [&](const TListed& e) {
        const int child = ::openat(fd, e.Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        writer.Enter(child < 0);
        if (child >= 0) {
            WalkFolder(child, dev, writer, order);
            ::close(child);
        }
        writer.Leave();
    };
    for (const TListed& e : entries) {
        writer.Entry(ItemOf(e, dev));
        if (order == TWalkOrder::DescendAtOnce && ItemOf(e, dev).IsDir()) descend(e);
    }
    if (order == TWalkOrder::ListThenDescend)
        for (const TListed& e : entries)
            if (ItemOf(e, dev).IsDir()) descend(e);
}

} // namespace

void WalkIntoWriter(const std::string& root, TScanFileWriter& writer, TWalkOrder order,
                    int64_t timestamp) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    struct stat st {};
    if (fd >= 0) ::fstat(fd, &st);
    TScanFileItem item;
    item.Flags = sfDir;
    item.Dev = st.st_dev;
    if (fd < 0) item.Flags |= sfReadError;
    writer.Begin(root, item, timestamp);
    if (fd >= 0) {
        WalkFolder(fd, st.st_dev, writer, order);
        ::close(fd);
    }
    writer.Leave();
}

bool WriteScanOf(const std::string& root, const std::string& file, std::string& error,
                 TWalkOrder order, int64_t timestamp) {
    TScanFileOutput output;
    if (!output.Open(file)) {
        error = output.Error();
        return false;
    }
    TScanFileWriter writer(output);
    WalkIntoWriter(root, writer, order, timestamp);
    if (writer.Finish()) return true;
    error = writer.Error();
    return false;
}

TTreeTotals TotalsOf(const TScanFileTree& tree, bool countLinks) {
    TTreeTotals totals;
    std::set<std::pair<uint64_t, uint64_t>> seen;
    // Each folder's path and its chain of enclosing folders, in pre-order.
    std::vector<std::string> paths(tree.Folders.size());
    std::vector<int64_t> parent(tree.Folders.size(), -1);
    std::vector<int64_t> own(tree.Folders.size(), 0);
    // A folder left out (a mount point that ncdu lists as a folder) is not
    // entered by a scan: no record, nothing of it counted.
    std::vector<bool> leftOut(tree.Folders.size(), false);
    for (size_t f = 0; f < tree.Folders.size(); ++f) {
        if (leftOut[f]) continue;
        for (const TScanFileEntry& e : tree.EntriesOf(tree.Folders[f])) {
            if (e.IsDir()) {
                paths[e.Folder] = (f == 0 ? "" : paths[f] + "/") + std::string(tree.Name(e));
                parent[e.Folder] = static_cast<int64_t>(f);
                leftOut[e.Folder] = e.Has(sfNotReg) || e.Excluded != sxNone;
                continue;
            }
            if (e.Has(sfNotReg) || e.Excluded != sxNone) continue;
            if (!countLinks) {
                if (e.Has(sfLinkRepeat)) continue;
                if (e.Has(sfHasIno) && (e.Has(sfHardLinks) || e.NLink > 1) &&
                    !seen.insert({e.Dev, e.Ino}).second)
                    continue;
            }
            own[f] += e.Size;
            ++totals.Files;
        }
    }
    // Children come after their parents: sum upwards from the last.
    std::vector<int64_t> sums = own;
    for (size_t f = tree.Folders.size(); f-- > 1;)
        if (parent[f] >= 0 && !leftOut[f]) sums[static_cast<size_t>(parent[f])] += sums[f];
    if (!sums.empty()) totals.Total = sums[0];
    for (size_t f = 1; f < tree.Folders.size(); ++f)
        if (parent[f] >= 0 && !leftOut[f]) totals.Folders[paths[f]] = sums[f];
    return totals;
}
