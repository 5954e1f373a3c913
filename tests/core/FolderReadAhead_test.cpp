// The walk over folders read ahead on worker threads: the same results and
// progress calls with any number of threads, at any depth, with files that
// have several names, with mounts, and with a tree that changes under it.
#include "TempTree.h"
#include "scan/FolderAndExtInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t GiB = 1024LL * 1024 * 1024;

// Entries of a /proc folder: the process's open descriptors or threads.
int EntriesOf(const char* folder) {
    int n = 0;
    if (DIR* d = ::opendir(folder)) {
        while (::readdir(d) != nullptr)
            ++n;
        ::closedir(d);
    }
    return n;
}

int OpenFds() {
    return EntriesOf("/proc/self/fd");
}
// A joined thread may stay listed for a moment while the kernel finishes
// its exit: wait a little for the count to come down to expected.
int Threads(int expected = 0) {
    int n = EntriesOf("/proc/self/task");
    for (int i = 0; i < 200 && n > expected && expected > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = EntriesOf("/proc/self/task");
    }
    return n;
}

// Everything a scan leaves, in the order it leaves it, after the progress
// calls it made.
std::string DumpOf(const std::string& root, int threads, bool countLinks = false) {
    TFolderAndExtInfo info;
    info.CountLinks = countLinks;
    info.Threads = threads;
    std::string out;
    info.OnProgress = [&](TFolderAndExtInfo&, std::string_view p, bool&) {
        out.append("progress ").append(p).append("\n");
    };
    EXPECT_TRUE(info.Scan(root));
    std::string records;
    for (int32_t i = 0; i < info.Folders.Count(); ++i) {
        const TFolderRec& r = info.Folders.Items[i];
        records.append("folder ").append(r.Path.Str()).append(" ");
        records.append(std::to_string(r.Size)).append("\n");
        for (int32_t e = 0; e < r.Extensions->Count(); ++e) {
            const TExtensionRec& x = r.Extensions->Items[e];
            records.append("  ext ").append(x.Ext.View()).append(" ");
            records.append(std::to_string(x.Size) + " " + std::to_string(x.FileCount) + "\n");
            for (int32_t f = 0; f < r.Extensions->Files(e).Count(); ++f)
                records.append("    ")
                    .append(r.Extensions->Files(e).Items[f].Path.Str())
                    .append(" " + std::to_string(r.Extensions->Files(e).Items[f].Size) + "\n");
        }
    }
    records.append("total " + std::to_string(info.TotalSize()) + "\n");
    for (int32_t e = 0; e < info.Extensions.Count(); ++e) {
        const TExtensionRec& x = info.Extensions.Items[e];
        records.append("ext ").append(x.Ext.View()).append(" ");
        records.append(std::to_string(x.Size) + " " + std::to_string(x.FileCount) + "\n");
        for (int32_t f = 0; f < info.Extensions.Files(e).Count(); ++f)
            records.append("  ").append(info.Extensions.Files(e).Items[f].Path.Str()).append("\n");
    }
    for (const TScanError& e : info.Errors())
        records.append("error ").append(e.Path).append(" " + std::to_string(e.Error) + "\n");
    return out + records;
}

// A chain of folders "d", built and removed with descriptors only: its full
// paths are far longer than the kernel takes at once.
void MakeChain(const std::string& root, int depth, int64_t bottomFile) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    const int f = ::openat(fd, "bottom.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::ftruncate(f, bottomFile), 0);
    ::close(f);
    ::close(fd);
}

void RemoveChain(const std::string& root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    for (int child; (child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0; ++depth) {
        ::close(fd);
        fd = child;
    }
    ::unlinkat(fd, "bottom.bin", 0);
    for (; depth > 0; --depth) {
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
        ::unlinkat(fd, "d", AT_REMOVEDIR);
    }
    ::close(fd);
}

struct ChainResult {
    int32_t Folders = -1;
    int64_t Total = -1;
    bool Complete = false;
};

void* ScanChainThread(void* arg) {
    auto* a = static_cast<std::pair<std::string, std::pair<int, ChainResult>>*>(arg);
    TFolderAndExtInfo info;
    info.Threads = a->second.first;
    a->second.second.Complete = info.Scan(a->first);
    a->second.second.Folders = info.Folders.Count();
    a->second.second.Total = info.TotalSize();
    return nullptr;
}

} // namespace

// Names that break naive code, a folder it cannot read, links of every kind,
// a sparse 5 GiB file, a FIFO, files with several names and enough folders
// that the workers run ahead of the walk.
TEST(ReadAhead, SameRecordsAndProgressWithAnyNumberOfThreads) {
    TempTree t;
    t.File("huge.iso", 5 * GiB);
    t.File("with space.txt", 2);
    t.File("new\nline.txt", 3);
    t.File("bad\xff\xfe.TXT", 4);
    t.File("colon:name.tar:gz", 5);
    t.Dir("dir\xff name");
    t.File("dir\xff name/inner.txt", 6);
    t.Dir("locked");
    t.File("locked/secret.bin", 1000);
    t.Dir("loop");
    t.Link("..", "loop/up");
    t.Link(t.Path("dir\xff name"), "to-dir");
    t.Link("nowhere", "dangling");
    t.Fifo("pipe");
    t.Dir("linked");
    t.File("linked/one.dat", 77);
    ASSERT_EQ(::link(t.Path("linked/one.dat").c_str(), t.Path("linked/two.dat").c_str()), 0);
    for (int a = 0; a < 6; ++a) {
        const std::string da = "w" + std::to_string(a);
        t.Dir(da);
        for (int b = 0; b < 6; ++b) {
            const std::string db = da + "/x" + std::to_string(b);
            t.Dir(db);
            t.Dir(db + "/y");
            for (int f = 0; f < 5; ++f)
                t.File(db + "/y/f" + std::to_string(f) + (f % 2 ? ".c" : ".C"),
                       a * 100 + b * 10 + f);
            ASSERT_EQ(::link(t.Path("linked/one.dat").c_str(), t.Path(db + "/same.dat").c_str()),
                      0);
        }
    }
    ::chmod(t.Path("locked").c_str(), 0);
    WithoutReadOverride asUser;
    const int fds = OpenFds();
    const std::string one = DumpOf(t.Root(), 1);
    EXPECT_NE(one.find("error " + t.Path("locked")), std::string::npos) << one;
    for (int threads : {0, 2, 8}) {
        EXPECT_EQ(DumpOf(t.Root(), threads), one) << threads << " threads";
        EXPECT_EQ(DumpOf(t.Root(), threads, true), DumpOf(t.Root(), 1, true))
            << threads << " threads, every name counted";
    }
    EXPECT_EQ(OpenFds(), fds) << "every descriptor closed";
    ::chmod(t.Path("locked").c_str(), 0700);
}

// Three names of one file in different folders, and one name of another:
// the first name the walk meets stands for the file, everywhere.
TEST(ReadAhead, FileWithSeveralNamesCountsOnce) {
    TempTree t;
    for (const char* d : {"a", "b", "c", "b/deep"})
        t.Dir(d);
    t.File("a/shared.img", 1000);
    ASSERT_EQ(::link(t.Path("a/shared.img").c_str(), t.Path("b/deep/again.img").c_str()), 0);
    ASSERT_EQ(::link(t.Path("a/shared.img").c_str(), t.Path("c/third.raw").c_str()), 0);
    t.File("c/own.img", 5);
    const std::vector<std::string> names{"a/shared.img", "b/deep/again.img", "c/third.raw"};
    for (const int threads : {1, 0}) {
        for (const bool countLinks : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, count links " +
                         std::to_string(countLinks));
            TFolderAndExtInfo info;
            info.Threads = threads;
            info.CountLinks = countLinks;
            ASSERT_TRUE(info.Scan(t.Root()));
            // Which names the scan kept, from its whole-scan statistics.
            std::map<std::string, int64_t> kept;
            for (int32_t e = 0; e < info.Extensions.Count(); ++e)
                for (int32_t f = 0; f < info.Extensions.Files(e).Count(); ++f) {
                    const TFileRec& r = info.Extensions.Files(e).Items[f];
                    kept[r.Path.Str().substr(t.Root().size() + 1)] = r.Size;
                }
            int sharedKept = 0;
            for (const std::string& n : names)
                sharedKept += kept.count(n) ? 1 : 0;
            EXPECT_EQ(sharedKept, countLinks ? 3 : 1);
            EXPECT_EQ(kept.count("c/own.img"), 1u);
            EXPECT_EQ(info.TotalSize(), 1000 * sharedKept + 5);
            // Every folder holds exactly the kept files below it.
            for (int32_t i = 0; i < info.Folders.Count(); ++i) {
                const TFolderRec& r = info.Folders.Items[i];
                const std::string rel = r.Path.Str().substr(t.Root().size() + 1) + "/";
                int64_t expected = 0;
                int32_t files = 0;
                for (const auto& [path, size] : kept)
                    if (path.starts_with(rel)) {
                        expected += size;
                        ++files;
                    }
                EXPECT_EQ(r.Size, expected) << rel;
                int32_t counted = 0;
                for (int32_t e = 0; e < r.Extensions->Count(); ++e)
                    counted += r.Extensions->Items[e].FileCount;
                EXPECT_EQ(counted, files) << rel;
            }
        }
    }
}

// Deeper than the call stack of a small thread could recurse and than the
// open-file limit could hold a descriptor per level. Run in a child process,
// whose limits can be lowered for good.
TEST(ReadAhead, DeepChainUnderLowLimits) {
    TempTree t;
    constexpr int kDepth = 100000;
    MakeChain(t.Root(), kDepth, 1000);
    for (const int threads : {1, 0}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit low {
                1024, 1024
            };
            if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(3);
            std::pair<std::string, std::pair<int, ChainResult>> arg{t.Root(), {threads, {}}};
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 512 * 1024);
            pthread_t th;
            if (pthread_create(&th, &attr, ScanChainThread, &arg) != 0) ::_exit(4);
            pthread_join(th, nullptr);
            const ChainResult& r = arg.second.second;
            ::_exit(r.Complete && r.Folders == kDepth && r.Total == 1000 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << threads << " threads: the scan crashed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << threads << " threads: wrong count or total";
    }
    RemoveChain(t.Root());
}

// A root whose path is longer than PATH_MAX.
TEST(ReadAhead, RootPathLongerThanTheKernelTakes) {
    TempTree t;
    const std::string name(250, 'n');
    std::string rel;
    for (int i = 0; i < 12; ++i) {
        rel += (rel.empty() ? "" : "/") + name;
        t.Dir(rel);
    }
    std::string deep = t.Path(rel);
    int fd = ::open(t.Path(rel).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int c = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = c;
        deep += "/" + name;
    }
    ASSERT_GT(deep.size(), size_t{PATH_MAX});
    ASSERT_EQ(::mkdirat(fd, "sub", 0755), 0);
    const int f = ::openat(fd, "sub/seven.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(f, "1234567", 7), 7);
    ::close(f);
    for (const int threads : {1, 0}) {
        TFolderAndExtInfo info;
        info.Threads = threads;
        ASSERT_TRUE(info.Scan(deep));
        EXPECT_TRUE(info.Errors().empty());
        EXPECT_EQ(info.TotalSize(), 7);
        ASSERT_EQ(info.Folders.Count(), 1);
        EXPECT_EQ(info.Folders.Items[0].Path.Str(), deep + "/sub");
    }
    ::unlinkat(fd, "sub/seven.txt", 0);
    ::unlinkat(fd, "sub", AT_REMOVEDIR);
    for (int i = 0; i < 30; ++i) {
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = up;
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
}

// A bind mount of the same filesystem has the same device number: only the
// kernel's mark of a mount's root tells it.
TEST(ReadAhead, BindMountOfTheSameFilesystemIsNotEntered) {
    TempTree t;
    t.File("data.bin", 300);
    t.Dir("again");
    if (!t.BindMount(t.Root(), "again")) GTEST_SKIP() << "bind mounts are refused here";
    for (const int threads : {1, 0}) {
        TFolderAndExtInfo info;
        info.Threads = threads;
        ASSERT_TRUE(info.Scan(t.Root()));
        EXPECT_EQ(info.TotalSize(), 300);
        EXPECT_EQ(info.Folders.Count(), 0) << "a mount point gets no record";
    }
}

// The poll comes inside one large folder, and a stop there ends the scan.
TEST(ReadAhead, PollInsideALargeFolderCanStop) {
    TempTree t;
    t.Dir("big");
    for (int i = 0; i < 30000; ++i)
        t.File("big/f" + std::to_string(i), 1);
    for (const int threads : {1, 0}) {
        TFolderAndExtInfo info;
        info.Threads = threads;
        int progress = 0, polls = 0;
        info.OnProgress = [&](TFolderAndExtInfo&, std::string_view, bool&) { ++progress; };
        info.OnPoll = [&](TFolderAndExtInfo&, bool& stop) {
            ++polls;
            stop = true;
        };
        EXPECT_FALSE(info.Scan(t.Root())) << threads;
        EXPECT_EQ(polls, 1) << threads;
        EXPECT_LE(progress, 2) << threads;
        EXPECT_EQ(info.TotalSize(), 0);
        EXPECT_EQ(info.Folders.Count(), 0);
    }
}

// Stopped at every tenth folder of a wide tree: every worker is gone and
// every descriptor closed when Scan returns.
TEST(ReadAhead, StopLeavesNoThreadAndNoDescriptor) {
    TempTree t;
    for (int a = 0; a < 20; ++a) {
        t.Dir("a" + std::to_string(a));
        for (int b = 0; b < 20; ++b) {
            t.Dir("a" + std::to_string(a) + "/b" + std::to_string(b));
            t.File("a" + std::to_string(a) + "/b" + std::to_string(b) + "/f", 1);
        }
    }
    {
        // A sanitizer's runtime may start a thread of its own with the first
        // worker: count after one scan.
        TFolderAndExtInfo first;
        first.Threads = 8;
        ASSERT_TRUE(first.Scan(t.Root()));
    }
    const int fds = OpenFds();
    const int threads = Threads();
    for (int at = 1; at < 420; at += 37) {
        TFolderAndExtInfo info;
        info.Threads = 8;
        int seen = 0;
        info.OnProgress = [&](TFolderAndExtInfo&, std::string_view, bool& stop) {
            if (++seen == at) stop = true;
        };
        EXPECT_FALSE(info.Scan(t.Root())) << at;
        EXPECT_EQ(info.Folders.Count(), 0);
        EXPECT_EQ(OpenFds(), fds) << at;
        EXPECT_LE(Threads(threads), threads) << at;
    }
}

// A folder of more sub-folders than a reader keeps scratch for: every one is
// read ahead and freed, and no descriptor stays open.
TEST(ReadAhead, FolderOfVeryManySubFolders) {
    TempTree t;
    constexpr int kFolders = 17000;
    for (int i = 0; i < kFolders; ++i)
        t.Dir("d" + std::to_string(i));
    t.File("d5/f.txt", 2);
    const int fds = OpenFds();
    TFolderAndExtInfo info;
    info.Threads = 4;
    ASSERT_TRUE(info.Scan(t.Root()));
    EXPECT_EQ(info.Folders.Count(), kFolders);
    EXPECT_EQ(info.TotalSize(), 2);
    EXPECT_EQ(OpenFds(), fds);
}

// A folder of thousands of entries is stat-ed in parts on several threads:
// every entry comes out as a stat of its own would give it, in the order
// of the listing, whatever the threads; one that can be listed but not
// searched keeps what its listing says of its folders, and says it is
// incomplete.
TEST(ReadAhead, LargeFolderStatedInParts) {
    TempTree t;
    int64_t total = 0;
    t.Dir("big");
    for (int i = 0; i < 6000; ++i) {
        const int64_t size = (i * 7919) % 100000;
        t.File("big/f" + std::to_string(i) + ".e" + std::to_string(i % 7), size);
        total += size;
    }
    for (int i = 0; i < 300; ++i) {
        t.Dir("big/d" + std::to_string(i));
        t.File("big/d" + std::to_string(i) + "/in.txt", 1);
        t.Link("f" + std::to_string(i) + ".e0", "big/l" + std::to_string(i));
    }
    total += 300;
    t.Dir("shut");
    for (int i = 0; i < 3000; ++i)
        t.File("shut/g" + std::to_string(i), 5);
    for (int i = 0; i < 40; ++i)
        t.Dir("shut/s" + std::to_string(i));
    ::chmod(t.Path("shut").c_str(), 0444); // listed, not searched
    WithoutReadOverride asUser;
    const std::string one = DumpOf(t.Root(), 1);
    EXPECT_NE(one.find("error " + t.Path("shut")), std::string::npos) << one;
    for (int threads : {0, 4}) {
        TFolderAndExtInfo info;
        info.Threads = threads;
        info.Scan(t.Root());
        EXPECT_EQ(info.TotalSize(), total) << threads << " threads";
        int64_t files = 0;
        for (int32_t e = 0; e < info.Extensions.Count(); ++e)
            files += info.Extensions.Items[e].FileCount;
        EXPECT_EQ(files, 6000 + 300) << "shut's files cannot be stat-ed: not counted";
        // big, its 300 sub-folders, shut and the 40 it names.
        EXPECT_EQ(info.Folders.Count(), 1 + 300 + 1 + 40) << threads << " threads";
        EXPECT_EQ(DumpOf(t.Root(), threads), one) << threads << " threads";
    }
    ::chmod(t.Path("shut").c_str(), 0755);
}

// Folders and files made, removed and renamed while the workers read ahead:
// each scan completes, and its records agree with each other.
TEST(ReadAhead, TreeChangingUnderTheScan) {
    TempTree t;
    for (int a = 0; a < 8; ++a) {
        t.Dir("s" + std::to_string(a));
        for (int b = 0; b < 8; ++b)
            t.File("s" + std::to_string(a) + "/f" + std::to_string(b), b);
    }
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (unsigned i = 0; !done; ++i) {
            const std::string d =
                t.Path("s" + std::to_string(i % 8) + "/c" + std::to_string(i % 5));
            ::mkdir(d.c_str(), 0755);
            const int f = ::open((d + "/x").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (f >= 0) {
                (void)::ftruncate(f, i % 100);
                ::close(f);
            }
            ::rename(d.c_str(), (d + "r").c_str());
            ::unlink((d + "r/x").c_str());
            ::rmdir((d + "r").c_str());
            ::unlink(t.Path("s" + std::to_string(i % 8) + "/f" + std::to_string(i % 8)).c_str());
            const int g =
                ::open(t.Path("s" + std::to_string(i % 8) + "/f" + std::to_string(i % 8)).c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (g >= 0) ::close(g);
        }
    });
    const int fds = OpenFds() + 2; // the churn's own two, at most
    for (int run = 0; run < 30; ++run) {
        TFolderAndExtInfo info;
        info.Threads = 4;
        ASSERT_TRUE(info.Scan(t.Root()));
        int64_t fromExtensions = 0;
        for (int32_t e = 0; e < info.Extensions.Count(); ++e)
            for (int32_t f = 0; f < info.Extensions.Files(e).Count(); ++f)
                fromExtensions += info.Extensions.Files(e).Items[f].Size;
        EXPECT_EQ(info.TotalSize(), fromExtensions);
        for (int32_t i = 0; i < info.Folders.Count(); ++i) {
            const TFolderRec& r = info.Folders.Items[i];
            int64_t own = 0;
            for (int32_t e = 0; e < r.Extensions->Count(); ++e)
                own += r.Extensions->Items[e].Size;
            EXPECT_EQ(r.Size, own) << r.Path.Str();
        }
        EXPECT_LE(OpenFds(), fds);
    }
    done = true;
    churn.join();
}

// Under a low open-file limit only a few folders keep their descriptors while
// their sub-folders wait; the others are reopened from the nearest ancestor
// that kept one, and give the same listings. In a child process, whose limit
// can be lowered for good.
TEST(ReadAhead, FoldersReopenedBelowTheNearestKeptDescriptor) {
    TempTree t;
    std::vector<std::string> level{""};
    for (int depth = 0; depth < 6; ++depth) {
        std::vector<std::string> next;
        for (const std::string& p : level)
            for (int i = 0; i < 3; ++i) {
                const std::string d = p + (p.empty() ? "" : "/") + "d" + std::to_string(i);
                t.Dir(d);
                t.File(d + "/f" + std::to_string(depth) + ".txt", depth * 10 + i);
                next.push_back(d);
            }
        level = std::move(next);
    }
    const std::string expected = DumpOf(t.Root(), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit low {
            64, 64
        };
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(3);
        ::_exit(DumpOf(t.Root(), 8) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the scan crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "other records under the low limit";
}
