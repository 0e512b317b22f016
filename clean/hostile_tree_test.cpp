// Trees no one should have, and the job still finishing over them without touching what it must not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "clean/check.h"
#include "clean/find.h"
#include "clean/request.h"
#include "clean/run_clean.h"
#include "clean/tree_items.h"
#include "testsupport/gbk.h"
#include "testsupport/job_child.h"
#include "testsupport/job_run.h"
#include "testsupport/sanitizers.h"
#include "testsupport/temp_tree.h"

namespace {

namespace fs = std::filesystem;

const std::string kListed = gbk("1/100 祝福油\r\n");
const std::string kKept = gbk("1/50 苹果\r\n");
const std::string kItems = gbk("祝福油");

class HostileTree : public ::testing::Test {
protected:
    // Runs a job over the tree's root; gives the paths (UTF-8) it left as they were.
    std::set<std::string> run() {
        const TypedInput typed{tree.root(), kItems};
        const JobResult result = runTyped(typed.directory, typed.items).result;
        EXPECT_TRUE(result.ran);
        return leftAlonePaths(result);
    }

    TempTree tree;
};

// Creates `relative` with raw bytes in its name and the given content, below an existing directory.
void writeRaw(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Named like drop files, or leading to folders, they are left alone and named; nothing is opened through them.
TEST_F(HostileTree, LinksFifosAndSocketsAreNeverOpened) {
    TempTree outside;
    outside.write("target.txt", kListed);
    tree.write("a.txt", kListed + kKept);
    tree.mkdir("loop");
    fs::create_directory_symlink("..", tree.path("loop/up"));
    fs::create_directory_symlink(tree.path("loop"), tree.path("loop/self.txt"));
    fs::create_directory_symlink("/", tree.path("root"));
    fs::create_directory_symlink("/", tree.path("root.txt"));
    fs::create_symlink(outside.path("target.txt"), tree.path("link.txt"));
    ASSERT_EQ(::mkfifo(tree.path("x.txt").c_str(), 0644), 0);
    tree.mkdir("s");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tree.path("s/x.txt");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto before = snapshotTree(tree.root());

    // Opening the FIFO for reading would wait for ever: run where a hang is caught.
    ChildJobOptions options;
    options.deadline = std::chrono::seconds(30);
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ::close(sock);
    EXPECT_FALSE(job.timedOut);
    ASSERT_GE(job.calls.size(), 2u);
    EXPECT_EQ(job.calls[job.calls.size() - 2], "finished(6 / 6)");
    EXPECT_EQ(job.leftAlone, (std::set<std::string>{tree.path("loop/up"), tree.path("loop/self.txt"), tree.path("root"),
                                                    tree.path("root.txt"), tree.path("link.txt"), tree.path("x.txt"),
                                                    tree.path("s/x.txt")}));

    auto want = before;
    want["a.txt"] = kKept;
    EXPECT_EQ(snapshotTree(tree.root()), want);
    EXPECT_EQ(outside.read("target.txt"), kListed);
}

// What an entry is decides, not its name: a folder named Boss.txt is walked like any folder and its tables
// counted and cleaned; a link or FIFO named like a drop file is still counted and left alone.
TEST_F(HostileTree, AFolderNamedLikeADropFileIsWalkedAsAFolder) {
    tree.write("Boss.txt/a.txt", kListed + kKept);
    tree.write("Boss.txt/Deeper.TXT/b.txt", kListed + kKept);
    tree.write("Boss.txt/notes", kListed);
    tree.write("plain.txt", kListed + kKept);
    fs::create_directory_symlink(tree.path("Boss.txt"), tree.path("link.txt"));
    ASSERT_EQ(::mkfifo(tree.path("Boss.txt/fifo.txt").c_str(), 0644), 0);

    ChildJobOptions options;
    options.deadline = std::chrono::seconds(30);
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ASSERT_GE(job.calls.size(), 2u);
    // plain, Boss.txt/a, Boss.txt/Deeper.TXT/b, link.txt, Boss.txt/fifo.txt.
    EXPECT_EQ(job.calls[job.calls.size() - 2], "finished(5 / 5)");
    EXPECT_EQ(job.reasons, (std::map<std::string, std::string>{{tree.path("link.txt"), "符号链接，未跟随"},
                                                               {tree.path("Boss.txt/fifo.txt"), "不是普通文件"}}));
    EXPECT_EQ(tree.read("Boss.txt/a.txt"), kKept);
    EXPECT_EQ(tree.read("Boss.txt/Deeper.TXT/b.txt"), kKept);
    EXPECT_EQ(tree.read("Boss.txt/notes"), kListed);
    EXPECT_EQ(tree.read("plain.txt"), kKept);
}

TEST_F(HostileTree, ATreeThreeHundredLevelsDeep) {
    std::string path;
    for (int level = 0; level < 300; ++level) {
        path += (path.empty() ? "" : "/") + std::string("d");
        if (level % 50 == 49) tree.write(path + "/a.txt", kListed + kKept);
    }
    tree.write(path + "/bottom.txt", kKept + kListed);
    EXPECT_EQ(run(), std::set<std::string>{});
    EXPECT_EQ(tree.read(path + "/bottom.txt"), kKept);
    for (std::string p = path; !p.empty(); p.resize(p.rfind('/') == std::string::npos ? 0 : p.rfind('/')))
        if (tree.exists(p + "/a.txt")) {
            EXPECT_EQ(tree.read(p + "/a.txt"), kKept) << p.size();
        }
}

TEST_F(HostileTree, ADirectoryOfAHundredThousandEntries) {
#ifdef VELMORA_UNDER_ASAN
    constexpr int kEntries = 20000;
    std::printf("note: 20,000 entries instead of 100,000 under AddressSanitizer, to keep the run short\n");
#else
    constexpr int kEntries = 100000;
#endif
    // Mostly clean drop files (read, judged, not written), every thousandth with a listed line, and one in
    // ten a plain file with a listed line, which the walk only tries as a folder.
    tree.mkdir("big");
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = tree.path("big/" + std::to_string(i) + (i % 10 == 9 ? ".dat" : ".txt"));
        writeRaw(name, i % 10 == 9 || i % 1000 == 0 ? kListed + kKept : kKept);
    }
    EXPECT_EQ(run(), std::set<std::string>{});
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "big/" + std::to_string(i) + (i % 10 == 9 ? ".dat" : ".txt");
        const std::string want = i % 10 == 9 ? kListed + kKept : kKept;
        if (tree.read(name) != want) ADD_FAILURE() << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path("big")), fs::directory_iterator()), kEntries);
}

// Just below the largest drop file a run reads (kLargestDropFile).
TEST_F(HostileTree, A60MegabyteFileOfOneLine) {
#ifdef VELMORA_UNDER_ASAN
    GTEST_SKIP() << "skipped under AddressSanitizer: the job holds the file three times over, with shadow memory";
#endif
    // One unlisted line with no end: it is kept whole and gains CR LF.
    const std::string head = gbk("1/50 苹果 ");
    std::string bytes = head + std::string(60u << 20, 'x');
    tree.write("one.txt", bytes);
    EXPECT_EQ(run(), std::set<std::string>{});
    bytes += "\r\n";
    const std::string got = tree.read("one.txt");
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
}

// Every name is reached through its folder, whatever it holds: bytes that are no UTF-8, characters GBK
// lacks, a backslash or a line break. Each is shown with "?" for what GBK cannot hold.
TEST_F(HostileTree, NamesOfEveryKind) {
    const struct {
        const char* name;
        std::string file;  // bytes of the name on disk
    } names[] = {
        {"not UTF-8", "\xFF\xFE-\xC0.txt"},
        {"a backslash", "a\\b.txt"},
        {"a line break", "a\nb.txt"},
        {"a CR", "a\rb.txt"},
        {"GBK has no emoji", "\xF0\x9F\x98\x80.txt"},
        {"GBK has no Hangul syllable", "\xED\x9E\xA3.txt"},
        {"GBK name", "\xE6\x80\xAA\xE7\x89\xA9.txt"},  // 怪物
    };
    for (const auto& n : names)
        writeRaw(tree.path(n.file), kListed + kKept);
    tree.mkdir(
        "\xFF"
        "dir");
    writeRaw(tree.path("\xFF"
                       "dir/inner.txt"),
             kListed);

    const TypedInput typed{tree.root(), kItems};
    const JobResult result = runTyped(typed.directory, typed.items).result;
    EXPECT_EQ(result.leftAlone.size(), 0u);
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(hexBytes(tree.read(n.file)), hexBytes(kKept));
    }
    EXPECT_EQ(tree.read("\xFF"
                        "dir/inner.txt"),
              "");
    std::set<std::string> shown;
    for (const CleanedFile& file : result.cleaned)
        shown.insert(file.path.substr(file.path.rfind('/') + 1));
    EXPECT_TRUE(shown.contains("?"
                               "dir/inner.txt") ||
                shown.contains("inner.txt"));
    EXPECT_TRUE(
        shown.contains("?"
                       "?-?.txt"))
        << "bytes that are no text show as ?";
    EXPECT_TRUE(shown.contains("?.txt")) << "a character GBK lacks shows as ?";
    EXPECT_TRUE(shown.contains(gbk("怪物.txt")));
}

TEST_F(HostileTree, PathsNearTheSystemLimit) {
    // Folders of 200-byte names down to just under PATH_MAX and beyond: every drop file is cleaned, the one
    // whose path the system would not take too, since each folder is opened through its parent.
    const std::string folder(200, 'f');
    std::string relative = folder;
    while (tree.path(relative).size() + 1 + folder.size() + 1 + 255 < PATH_MAX - 1)
        relative += "/" + folder;
    // The rest, split between a last folder and a file name, each well under NAME_MAX.
    const std::size_t gap = PATH_MAX - 1 - tree.path(relative).size();
    relative += "/" + std::string((gap - 2) / 2, 'h');
    tree.mkdir(relative);
    const std::size_t room = PATH_MAX - 1 - tree.path(relative).size() - 1;
    const std::string longest = std::string(room - 4, 'n') + ".txt";
    ASSERT_EQ(tree.path(relative + "/" + longest).size(), static_cast<std::size_t>(PATH_MAX - 1));
    writeRaw(tree.path(relative + "/" + longest), kListed + kKept);
    writeRaw(tree.path(relative + "/a.txt"), kListed + kKept);
    // A short name at the limit: its temporary file's name is longer than the name it replaces.
    const std::string filler(PATH_MAX - 1 - tree.path(relative).size() - 1 - 1 - 6, 'g');
    tree.mkdir(relative + "/" + filler);
    const std::string shortAtLimit = relative + "/" + filler + "/ab.txt";
    ASSERT_EQ(tree.path(shortAtLimit).size(), static_cast<std::size_t>(PATH_MAX - 1));
    writeRaw(tree.path(shortAtLimit), kListed + kKept);
    // One level further the path passes the limit: reached only through a descriptor.
    const std::string deeper = tree.path(relative);
    const int dir = ::open(deeper.c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::mkdirat(dir, folder.c_str(), 0755), 0);
    const int below = ::openat(dir, (folder + "/" + std::string(100, 'z') + ".txt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(below, 0);
    ASSERT_EQ(::write(below, kListed.data(), kListed.size()), static_cast<ssize_t>(kListed.size()));
    ::close(below);

    EXPECT_EQ(run(), std::set<std::string>{});
    EXPECT_EQ(tree.read(relative + "/a.txt"), kKept);
    EXPECT_EQ(tree.read(relative + "/" + longest), kKept);
    EXPECT_EQ(tree.read(shortAtLimit), kKept);
    char back[64] = {};
    const int reread = ::openat(dir, (folder + "/" + std::string(100, 'z') + ".txt").c_str(), O_RDONLY);
    ASSERT_GE(reread, 0);
    EXPECT_EQ(std::string(back, ::read(reread, back, sizeof back)), "");
    ::close(reread);
    // Removing a tree deeper than PATH_MAX needs the descriptor too.
    ::unlinkat(dir, (folder + "/" + std::string(100, 'z') + ".txt").c_str(), 0);
    ::unlinkat(dir, folder.c_str(), AT_REMOVEDIR);
    ::close(dir);
}

}  // namespace

namespace {

// A chain of folders "d/d/d/…" `levels` deep below `root`, with a drop table at the bottom, made and removed one
// folder at a time (std::filesystem would walk it with a handle per level, or recursively).
class DeepTree {
public:
    DeepTree(const std::string& root, int levels) : root_(root) {
        int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < levels && at >= 0; ++level) {
            ::mkdirat(at, "d", 0700);
            const int below = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = below;
            made_ = level + 1;
        }
        if (at >= 0) {
            const int fd = ::openat(at, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            (void)!::write(fd, kListed.data(), kListed.size());
            ::close(fd);
            ::close(at);
        }
    }
    ~DeepTree() {
        int at = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < made_ && at >= 0; ++level) {
            const int below = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = below;
        }
        if (at < 0) return;
        ::unlinkat(at, "bottom.txt", 0);
        for (int level = 0; level < made_; ++level) {
            const int above = ::openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = above;
            if (at < 0 || ::unlinkat(at, "d", AT_REMOVEDIR) != 0) break;
        }
        if (at >= 0) ::close(at);
    }
    int levels() const { return made_; }

private:
    std::string root_;
    int made_ = 0;
};

struct Quiet final : JobSink {};

// Deeper than any stack would hold a call per level, and deeper than the open files a process may have: every
// walk ends normally, naming the folders it could not open, and memory grows with the depth only.
TEST(DeepTree, EveryWalkEndsOnATreeFiftyThousandLevelsDeep) {
    TempTree tree;
    const DeepTree deep(tree.root(), 50000);
    ASSERT_EQ(deep.levels(), 50000);
    const TypedInput typed{tree.root(), kItems};
    const struct {
        const char* name;
        bool (*walk)(const TypedInput& typed);
    } operations[] = {
        {"clean",
         [](const TypedInput& typed) {
             Quiet quiet;
             const auto request = makeCleanRequest(typed, {}, JobOptions{});
             return std::holds_alternative<CleanRequest>(request) &&
                    runClean(std::get<CleanRequest>(request), quiet).ran;
         }},
        {"dry run",
         [](const TypedInput& typed) {
             Quiet quiet;
             JobOptions options;
             options.dryRun = true;
             const auto request = makeCleanRequest(typed, {}, options);
             return std::holds_alternative<CleanRequest>(request) &&
                    runClean(std::get<CleanRequest>(request), quiet).ran;
         }},
        {"find",
         [](const TypedInput& typed) {
             Quiet quiet;
             const auto request = makeFindRequest(typed, {});
             return std::holds_alternative<FindRequest>(request) &&
                    runFind(std::get<FindRequest>(request), quiet).fileDone >= 0;
         }},
        {"check",
         [](const TypedInput& typed) {
             Quiet quiet;
             const auto request = makeCheckRequest(typed, {});
             return std::holds_alternative<CheckRequest>(request) &&
                    runCheck(std::get<CheckRequest>(request), quiet).ran;
         }},
        {"the window's items", [](const TypedInput& typed) { return itemsOfTree(typed.directory).size() < 10; }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        // In a child: a walk that overflows its stack must fail the test, not end the test program. _exit, so
        // that the child runs none of the program's exit handlers (which remove the state and lock folders).
        EXPECT_EXIT(::_exit(operation.walk(typed) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
