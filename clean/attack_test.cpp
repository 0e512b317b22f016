// A job run by root over a tree that another account (nobody) may write, while that account attacks it:
// nothing outside the tree is ever touched, no update of the tree is lost, nothing is skipped in silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "clean/undo.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/intruder.h"
#include "testsupport/job_child.h"
#include "testsupport/sanitizers.h"
#include "testsupport/temp_tree.h"

namespace {

namespace fs = std::filesystem;

const std::string kItems = gbk("祝福油");
const std::string kListed = gbk("1/100 祝福油\r\n");
const std::string kKept = gbk("1/50 苹果\r\n");
// What a file outside the tree holds: a listed line, so that a job that reached it would change it.
const std::string kSecret = gbk("ssh-ed25519 AAAA root\r\n1/1 祝福油\r\n");

// A drop table of about `megabytes` MB, every other line listed: big enough that cleaning it takes the job
// far longer than an intruder needs to react to its opening.
std::string bigTable(int megabytes) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(megabytes) << 20);
    for (int i = 0; bytes.size() < (static_cast<std::size_t>(megabytes) << 20); ++i)
        bytes += (i % 2 == 0 ? kListed : gbk("1/50 苹果" + std::to_string(i) + "\r\n"));
    return bytes;
}

std::string cleaned(const std::string& table) {
    std::string out;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = table.find("\r\n", at) + 2;
        const std::string line = table.substr(at, end - at);
        if (line != kListed) out += line;
        at = end;
    }
    return out;
}

// Puts a link to `target` in place of `path` at once, as an attacker would: a new link renamed over it.
bool swapForLink(const std::string& path, const std::string& target) {
    const std::string link = path + ".swap";
    return ::symlink(target.c_str(), link.c_str()) == 0 && ::rename(link.c_str(), path.c_str()) == 0;
}

std::string linkTarget(const std::string& path) {
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

bool isNamed(const ChildJob& job, const std::string& path) {
    return job.leftAlone.contains(path);
}

std::string lastCall(const ChildJob& job) {
    return job.calls.empty() ? "<none>" : job.calls.back();
}

class Intrusion : public ::testing::Test {
protected:
    void SetUp() override {
        if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to run the job as root and the intruder as nobody";
        outside.write("secret.txt", kSecret);
        ::chmod(outside.path("secret.txt").c_str(), 0600);
    }
    void TearDown() override {
        if (canSwitchUsers()) {
            EXPECT_TRUE(outside.read("secret.txt") == kSecret) << "a file outside the tree changed";
        }
    }

    TempTree tree;
    TempTree outside;  // root's, out of the intruder's reach except through a link
};

TEST_F(Intrusion, ADropFileSwappedForALinkWhileItIsCleanedIsNeverWrittenThrough) {
    tree.write("big.txt", bigTable(32));
    giveToNobody(tree.root());
    Intruder intruder(tree.path("big.txt"), IN_OPEN, 1,
                      [&] { return swapForLink(tree.path("big.txt"), outside.path("secret.txt")); });
    const ChildJob job = runJobInChild(tree.root(), kItems);
    ASSERT_TRUE(intruder.acted());
    EXPECT_EQ(linkTarget(tree.path("big.txt")), outside.path("secret.txt")) << "the intruder's link is left as it is";
    EXPECT_TRUE(isNamed(job, tree.path("big.txt"))) << lastCall(job);
}

// Between listing a folder and opening its drop files: the job has read both names, then the second becomes a link.
const TempTree* listedTree = nullptr;
const TempTree* listedOutside = nullptr;
int listedCalls = 0;

void swapTheFileNotYetCleaned() {
    // Call 1 ends the counting pass; call 2 follows the first rewrite.
    if (++listedCalls != 2) return;
    const std::string other = listedTree->read("a.txt") == kListed + kKept ? "a.txt" : "b.txt";
    ASSERT_TRUE(asNobody([&] { return swapForLink(listedTree->path(other), listedOutside->path("secret.txt")); }));
}

TEST_F(Intrusion, ADropFileSwappedForALinkAfterTheFolderWasListedIsNeverOpened) {
    tree.write("a.txt", kListed + kKept);
    tree.write("b.txt", kListed + kKept);
    giveToNobody(tree.root());
    listedTree = &tree;
    listedOutside = &outside;
    listedCalls = 0;
    ChildJobOptions options;
    options.onProgress = swapTheFileNotYetCleaned;
    options.workers = 1;  // the swap comes between the two files
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    const std::string swapped = linkTarget(tree.path("a.txt")).empty() ? "b.txt" : "a.txt";
    EXPECT_EQ(linkTarget(tree.path(swapped)), outside.path("secret.txt"));
    EXPECT_TRUE(isNamed(job, tree.path(swapped))) << lastCall(job);
}

// A folder swapped for a link to a folder outside the tree while the job is in the tree's other folder.
const TempTree* foldersTree = nullptr;
const TempTree* foldersOutside = nullptr;
int folderCalls = 0;

void swapTheFolderNotYetWalked() {
    if (++folderCalls != 2) return;
    const std::string other = foldersTree->read("a/x.txt") == kListed + kKept ? "a" : "b";
    ASSERT_TRUE(asNobody([&] {
        const std::string path = foldersTree->path(other);
        return ::rename(path.c_str(), (path + ".moved").c_str()) == 0 &&
               ::symlink(foldersOutside->root().c_str(), path.c_str()) == 0;
    }));
}

TEST_F(Intrusion, AFolderSwappedForALinkDuringTheWalkIsNeverEntered) {
    outside.write("x.txt", kListed + kKept);
    tree.write("a/x.txt", kListed + kKept);
    tree.write("b/x.txt", kListed + kKept);
    giveToNobody(tree.root());
    foldersTree = &tree;
    foldersOutside = &outside;
    folderCalls = 0;
    ChildJobOptions options;
    options.onProgress = swapTheFolderNotYetWalked;
    options.workers = 1;  // the swap comes between the two folders
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    EXPECT_TRUE(outside.read("x.txt") == kListed + kKept) << "a drop file outside the tree was cleaned";
    const std::string swapped = linkTarget(tree.path("a")).empty() ? "b" : "a";
    EXPECT_TRUE(isNamed(job, tree.path(swapped))) << lastCall(job);
}

TEST_F(Intrusion, LinesAppendedWhileAFileIsCleanedAreNeverLost) {
    const std::string table = bigTable(32);
    const std::string appended = gbk("1/7 新物品\r\n");
    tree.write("big.txt", table);
    giveToNobody(tree.root());
    // Right after the job's read: the job then holds every byte but the new line.
    Intruder intruder(tree.path("big.txt"), IN_ACCESS, 1, [&] {
        std::ofstream out(tree.path("big.txt"), std::ios::binary | std::ios::app);
        out << appended;
        return static_cast<bool>(out.flush());
    });
    const ChildJob job = runJobInChild(tree.root(), kItems);
    ASSERT_TRUE(intruder.acted());
    const std::string got = tree.read("big.txt");
    // Left as it was with the new line (and named), or cleaned with the new line read too.
    if (got == table + appended) {
        EXPECT_TRUE(isNamed(job, tree.path("big.txt"))) << lastCall(job);
    } else {
        EXPECT_TRUE(got == cleaned(table) + appended) << "the appended line is gone";
    }
}

TEST_F(Intrusion, AFileMadeReadOnlyWhileItsSaveIsInProgressIsNotReplaced) {
    const std::string table = bigTable(32);
    tree.write("big.txt", table);
    giveToNobody(tree.root());
    // The first file created in the folder is the save's temporary file.
    Intruder intruder(tree.root(), IN_CREATE, 1, [&] { return ::chmod(tree.path("big.txt").c_str(), 0444) == 0; });
    const ChildJob job = runJobInChild(tree.root(), kItems);
    ASSERT_TRUE(intruder.acted());
    struct stat st {};
    ASSERT_EQ(::lstat(tree.path("big.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(tree.read("big.txt") == table) << "a file made read-only was replaced";
    EXPECT_TRUE(isNamed(job, tree.path("big.txt"))) << lastCall(job);
}

// The last moment: after the save's final look at the file and before it is put in place, nobody appends a line
// or makes the file read-only. The save must catch it after the exchange and put the file back.
struct WindowCase {
    const char* name;
    bool (*act)(const std::string& path);
    std::uint32_t mode;  // the file's mode afterwards
    bool appended;       // the file afterwards holds the appended line
};

const std::string kAppended = gbk("1/7 新物品\r\n");
std::string windowPath;
const WindowCase* windowCase = nullptr;
bool windowHit = false;

void actInTheWindow() {
    if (windowHit) return;
    windowHit = true;
    ASSERT_TRUE(asNobody([] { return windowCase->act(windowPath); }));
}

const WindowCase kWindowCases[] = {
    {"a line appended",
     [](const std::string& path) {
         std::ofstream out(path, std::ios::binary | std::ios::app);
         out << kAppended;
         return static_cast<bool>(out.flush());
     },
     0644, true},
    {"made read-only", [](const std::string& path) { return ::chmod(path.c_str(), 0444) == 0; }, 0444, false},
};

TEST_F(Intrusion, AChangeBetweenTheLastLookAndTheReplaceIsNeverLost) {
    for (const WindowCase& c : kWindowCases) {
        SCOPED_TRACE(c.name);
        tree.write("a.txt", kListed + kKept);
        ::chmod(tree.path("a.txt").c_str(), 0644);
        giveToNobody(tree.root());
        windowPath = tree.path("a.txt");
        windowCase = &c;
        windowHit = false;
        ChildJobOptions options;
        options.prepare = [] { setReplaceWindowHook(actInTheWindow); };
        options.workers = 1;
        const ChildJob job = runJobInChild(tree.root(), kItems, options);
        EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(kListed + kKept + (c.appended ? kAppended : "")));
        struct stat st {};
        ASSERT_EQ(::lstat(tree.path("a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_TRUE(isNamed(job, tree.path("a.txt"))) << lastCall(job);
        EXPECT_EQ(snapshotTree(tree.root()).size(), 1u) << "a temporary file was left behind";
    }
}

// A folder moved out of the tree (into nobody's own folder) after its drop file was read: the file there is
// nobody's now, and keeps its bytes.
const TempTree* movedTree = nullptr;
const TempTree* movedElsewhere = nullptr;
bool movedOnce = false;

void moveTheFolderOut() {
    if (movedOnce) return;
    movedOnce = true;
    ASSERT_TRUE(
        asNobody([] { return ::rename(movedTree->path("sub").c_str(), movedElsewhere->path("sub").c_str()) == 0; }));
}

TEST_F(Intrusion, AFolderMovedOutOfTheTreeIsNoLongerWorkedOn) {
    TempTree elsewhere;
    tree.write("sub/a.txt", kListed + kKept);
    giveToNobody(tree.root());
    giveToNobody(elsewhere.root());
    movedTree = &tree;
    movedElsewhere = &elsewhere;
    movedOnce = false;
    ChildJobOptions options;
    options.prepare = [] { setReplaceWindowHook(moveTheFolderOut); };
    options.workers = 1;
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ASSERT_TRUE(fs::exists(elsewhere.path("sub"))) << "the folder was not moved: " << lastCall(job);
    EXPECT_EQ(hexBytes(elsewhere.read("sub/a.txt")), hexBytes(kListed + kKept)) << "a file outside the tree changed";
    EXPECT_EQ(snapshotTree(elsewhere.root()).size(), 2u) << "a temporary file was left behind";
    EXPECT_TRUE(isNamed(job, tree.path("sub/a.txt"))) << lastCall(job);
}

// A drop table with a second name, made by nobody in the tree or outside it: replacing one name would leave
// the other on the old bytes, so neither changes.
struct HardLinkCase {
    const char* name;
    bool inTree;  // the second name is a drop table of the tree too
};

const HardLinkCase kHardLinkCases[] = {
    {"second name outside the tree", false},
    {"second name in the tree", true},
};

TEST_F(Intrusion, ADropTableWithOtherHardLinksIsLeftAlone) {
    for (const HardLinkCase& c : kHardLinkCases) {
        SCOPED_TRACE(c.name);
        TempTree elsewhere;
        tree.write("a.txt", kListed + kKept);
        giveToNobody(tree.root());
        giveToNobody(elsewhere.root());
        const std::string second = c.inTree ? tree.path("b.txt") : elsewhere.path("b.txt");
        ASSERT_TRUE(asNobody([&] { return ::link(tree.path("a.txt").c_str(), second.c_str()) == 0; }));
        const ChildJob job = runJobInChild(tree.root(), kItems);
        struct stat first {};
        struct stat other {};
        ASSERT_EQ(::lstat(tree.path("a.txt").c_str(), &first), 0);
        ASSERT_EQ(::lstat(second.c_str(), &other), 0);
        EXPECT_EQ(first.st_ino, other.st_ino) << "the names became two files";
        EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(kListed + kKept));
        EXPECT_TRUE(isNamed(job, tree.path("a.txt"))) << lastCall(job);
        std::remove(second.c_str());
    }
}

// A run as nobody over folders it cannot open, folders whose names GBK cannot hold or that are not UTF-8, and
// drop files deeper than the system's path limit.
TEST_F(Intrusion, NoFolderIsSkippedInSilence) {
    const std::string listedDrop = kListed + kKept;
    tree.write("locked/a.txt", listedDrop);
    tree.write("\xFF\xFE-not-utf8/a.txt", listedDrop);
    tree.write("\xED\x9E\xA3-hangul/a.txt", listedDrop);
    tree.write("ok/a.txt", listedDrop);
    // Deeper than PATH_MAX: made (and given to nobody) through descriptors, since no path reaches there.
    const std::string folder(250, 'd');
    int dir = ::open(tree.root().c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(dir, 0);
    for (std::size_t depth = 0; depth * (folder.size() + 1) < PATH_MAX + 1000; ++depth) {
        ASSERT_EQ(::mkdirat(dir, folder.c_str(), 0755), 0);
        ASSERT_EQ(::fchownat(dir, folder.c_str(), kNobody, kNobody, 0), 0);
        const int below = ::openat(dir, folder.c_str(), O_DIRECTORY | O_RDONLY);
        ::close(dir);
        dir = below;
        ASSERT_GE(dir, 0);
    }
    const int deep = ::openat(dir, "deep.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(deep, 0);
    ASSERT_EQ(::fchown(deep, kNobody, kNobody), 0);
    ASSERT_EQ(::write(deep, listedDrop.data(), listedDrop.size()), static_cast<ssize_t>(listedDrop.size()));
    ::close(deep);
    giveToNobody(tree.root());
    ::chmod(tree.path("locked").c_str(), 0);

    ChildJobOptions options;
    options.prepare = [] { ASSERT_TRUE(becomeNobody()); };
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ::chmod(tree.path("locked").c_str(), 0755);
    EXPECT_EQ(tree.read("locked/a.txt"), listedDrop);
    EXPECT_TRUE(isNamed(job, tree.path("locked"))) << lastCall(job);
    for (const char* name : {"\xFF\xFE-not-utf8/a.txt", "\xED\x9E\xA3-hangul/a.txt", "ok/a.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hexBytes(tree.read(name)), hexBytes(kKept));
    }
    char back[64] = {};
    const int reread = ::openat(dir, "deep.txt", O_RDONLY);
    ASSERT_GE(reread, 0);
    EXPECT_EQ(hexBytes(std::string(back, static_cast<std::size_t>(::read(reread, back, sizeof back)))),
              hexBytes(kKept));
    ::close(reread);
    ::close(dir);
    // The deep folders are removed through the file system's own recursion, which has no path limit.
    std::error_code ec;
    fs::remove_all(tree.path(folder), ec);
}

// A POSIX ACL granting nobody read access, in the kernel's xattr form.
std::string aclGrantingNobodyRead() {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {
        {0x01, 6, UINT32_MAX}, {0x02, 4, kNobody}, {0x04, 4, UINT32_MAX}, {0x10, 4, UINT32_MAX}, {0x20, 0, UINT32_MAX}};
    std::string blob(reinterpret_cast<const char*>(&version), sizeof version);
    blob.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return blob;
}

std::string attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

TEST_F(Intrusion, ExtendedAttributesAndAclsAreKept) {
    tree.write("a.txt", kListed + kKept);
    const std::string path = tree.path("a.txt");
    const std::string acl = aclGrantingNobodyRead();
    if (::setxattr(path.c_str(), "user.velmora", "kept", 4, 0) != 0 ||
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes or ACLs here: " << std::strerror(errno);
    const std::string aclBefore = attribute(path, "system.posix_acl_access");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const ChildJob job = runJobInChild(tree.root(), kItems);
    EXPECT_EQ(tree.read("a.txt"), kKept) << lastCall(job);
    EXPECT_EQ(attribute(path, "user.velmora"), "kept");
    EXPECT_EQ(hexBytes(attribute(path, "system.posix_acl_access")), hexBytes(aclBefore));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// Limits the child's address space to what it uses now and `extra` bytes more.
void limitAddressSpace(rlim_t extra) {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm && std::fscanf(statm, "%ld", &pages) == 1) {
        const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + extra;
        const rlimit asLimit{limit, limit};
        ::setrlimit(RLIMIT_AS, &asLimit);
    }
    if (statm) std::fclose(statm);
}

TEST(OutOfMemory, AFileTooBigForMemoryIsLeftAloneAndTheRunGoesOn) {
#ifdef VELMORA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    TempTree tree;
    tree.write("a/small.txt", kListed + kKept);
    tree.write("big.txt", bigTable(60));
    tree.write("z/small.txt", kListed + kKept);
    ChildJobOptions options;
    // Room for reading the big file, not for its cleaned copy beside it.
    options.prepare = [] { limitAddressSpace(150u << 20); };
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ASSERT_TRUE(WIFEXITED(job.status)) << "the job died: " << job.status;
    EXPECT_EQ(tree.read("a/small.txt"), kKept);
    EXPECT_EQ(tree.read("z/small.txt"), kKept);
    EXPECT_TRUE(isNamed(job, tree.path("big.txt"))) << lastCall(job);
}

// Another account puts eight sparse files of 700 MB (no disk space at all) beside fifty drop tables; root runs
// the job in 1.5 GB of memory, which sixteen workers reading such files whole would break.
TEST_F(Intrusion, HugeSparseFilesAreLeftAloneUnreadAndTheRestIsCleaned) {
    for (int i = 0; i < 50; ++i)
        tree.write("t" + std::to_string(i % 5) + "/" + std::to_string(i) + ".txt", kListed + kKept);
    giveToNobody(tree.root());
    constexpr off_t kHuge = off_t{700} << 20;
    ASSERT_TRUE(asNobody([&] {
        for (int i = 0; i < 8; ++i) {
            const std::string path = tree.path((i % 2 ? "t1/huge" : "huge") + std::to_string(i) + ".txt");
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || ::ftruncate(fd, kHuge) != 0) return false;
            ::close(fd);
        }
        return true;
    }));
    ChildJobOptions options;
#ifndef VELMORA_UNDER_ASAN  // which reserves more address space than the limit allows: there without it
    options.prepare = [] { limitAddressSpace(rlim_t{1536} << 20); };
#endif
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ASSERT_TRUE(WIFEXITED(job.status)) << "the job died: " << job.status;
    EXPECT_EQ(WEXITSTATUS(job.status), 0);
    std::map<std::string, std::string> want;
    for (int i = 0; i < 8; ++i) {
        const std::string path = tree.path((i % 2 ? "t1/huge" : "huge") + std::to_string(i) + ".txt");
        want[path] = "文件过大";
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, kHuge);
        EXPECT_EQ(st.st_blocks, 0) << "nothing was written into " << path;
    }
    EXPECT_EQ(job.reasons, want) << lastCall(job);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(tree.read("t" + std::to_string(i % 5) + "/" + std::to_string(i) + ".txt"), kKept) << i;
}

// Six tables of 40 MB, each needing its bytes and its cleaned copy at once: sixteen workers taking them all
// together would need five times the memory the run has; the budget has them take turns.
TEST(MemoryBudget, BigTablesTakeTurnsAndAreAllCleaned) {
#ifdef VELMORA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    TempTree tree;
    std::string table = kListed;
    while (table.size() < (std::size_t{40} << 20))
        table += kKept;
    const std::string want = table.substr(kListed.size());
    for (int i = 0; i < 6; ++i)
        tree.write(std::to_string(i) + ".txt", table);
    table = std::string();
    ChildJobOptions options;
    options.prepare = [] {
        // One arena and the workers' stacks, then room for one or two such files at a time.
        ::mallopt(M_ARENA_MAX, 1);
        limitAddressSpace((rlim_t{17} * 8 + 260) << 20);
    };
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    ASSERT_TRUE(WIFEXITED(job.status)) << "the job died: " << job.status;
    EXPECT_EQ(job.reasons, (std::map<std::string, std::string>{})) << lastCall(job);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(tree.read(std::to_string(i) + ".txt") == want) << i;
}

// One run over a tree while another holds it, or a tree containing it, or one inside it: the second is refused,
// says why, and touches nothing.
std::string firstRoot;
std::string secondRoot;
int lockCalls = 0;

void runASecondJobDuringTheFirst() {
    if (++lockCalls != 1) return;
    const auto before = snapshotTree(firstRoot);
    const ChildJob second = runJobInChild(secondRoot, kItems);
    const bool untouched = snapshotTree(firstRoot) == before;
    std::ofstream(firstRoot + ".second") << (untouched ? "untouched\n" : "changed\n") << lastCall(second);
}

struct TwoRunsCase {
    const char* name;
    const char* first;   // the first run's tree, below the temporary tree ("" for itself)
    const char* second;  // the second run's, started while the first runs
};

const TwoRunsCase kTwoRunsCases[] = {
    {"the same tree", "", ""},
    {"a tree inside the running one", "", "sub"},
    {"a tree containing the running one", "sub", ""},
};

TEST(TwoRuns, ASecondRunOnTheSameTreeOrANestedOneIsRefused) {
    for (const TwoRunsCase& c : kTwoRunsCases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (int i = 0; i < 5; ++i) {
            tree.write(std::to_string(i) + ".txt", kListed + kKept);
            tree.write("sub/" + std::to_string(i) + ".txt", kListed + kKept);
        }
        const auto below = [&](const char* folder) { return *folder ? tree.path(folder) : tree.root(); };
        firstRoot = below(c.first);
        secondRoot = below(c.second);
        lockCalls = 0;
        ChildJobOptions options;
        options.onProgress = runASecondJobDuringTheFirst;
        const ChildJob first = runJobInChild(firstRoot, kItems, options);
        std::ifstream in(firstRoot + ".second");
        const std::string second((std::istreambuf_iterator<char>(in)), {});
        std::remove((firstRoot + ".second").c_str());
        EXPECT_TRUE(second.starts_with("untouched\n")) << second;
        // The folder held is the outer tree, whichever run came first.
        EXPECT_NE(second.find("：" + tree.root() + ")"), std::string::npos)
            << "the second run says why it refused: " << second;
        for (int i = 0; i < 5; ++i) {
            const std::string name = (*c.first ? std::string(c.first) + "/" : "") + std::to_string(i) + ".txt";
            EXPECT_EQ(tree.read(name), kKept) << "the first run goes on: " << lastCall(first);
        }
    }
}

// A process of nobody that holds a flock on a folder it may only read (or on a file it makes), until it is
// destroyed.
class ReaderLock {
public:
    ReaderLock(const std::string& path, int how, bool make = false) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd =
                becomeNobody() ? ::open(path.c_str(), make ? O_RDONLY | O_CREAT : O_RDONLY | O_DIRECTORY, 0644) : -1;
            const char byte = fd >= 0 && ::flock(fd, how | LOCK_NB) == 0 ? 'r' : 'f';
            (void)!::write(ready[1], &byte, 1);
            char end = 0;
            (void)!::read(release[0], &end, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte = 'f';
        held_ = ::read(ready[0], &byte, 1) == 1 && byte == 'r';
        ::close(ready[0]);
    }
    ~ReaderLock() {
        ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;

    bool held() const { return held_; }

private:
    int pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

TEST(TwoRuns, AnAccountThatOnlyReadsTheTreeBlocksNoRunAndNoUndo) {
    if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to hold the lock as nobody";
    for (const int how : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(how == LOCK_SH ? "shared" : "exclusive");
        TempTree tree;
        tree.write("a.txt", kListed + kKept);
        ::chmod(tree.root().c_str(), 0755);
        ::chmod(tree.path("a.txt").c_str(), 0644);
        const ReaderLock reader(tree.root(), how);
        ASSERT_TRUE(reader.held());
        ChildJobOptions options;
        options.keepRecord = true;
        const ChildJob job = runJobInChild(tree.root(), kItems, options);
        EXPECT_EQ(tree.read("a.txt"), kKept) << lastCall(job);
        const std::optional<std::string> run = latestRunOn(gbk(tree.root()));
        ASSERT_TRUE(run) << lastCall(job);
        const UndoResult undone = undoRun(*run, false);
        EXPECT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
        EXPECT_EQ(tree.read("a.txt"), kListed + kKept);
    }
}

// Another account holds the lock files of the folders above the tree (of "/" too) and of the tree itself where
// they lay before, made before any run: root's run still goes, and the files stay that account's.
TEST(TwoRuns, LocksAnotherAccountHoldsNeverBlockARun) {
    if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to hold the locks as nobody";
    TempTree tree;
    TempTree locks;  // the lock folder, open to every account, as /run/lock is
    ::chmod(locks.root().c_str(), 01777);
    tree.write("a.txt", kListed + kKept);
    const auto lockFileOf = [&](const std::string& folder) {
        struct stat st {};
        EXPECT_EQ(::stat(folder.c_str(), &st), 0);
        return locks.root() + "/" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
    };
    const ReaderLock top(lockFileOf("/"), LOCK_EX, true);
    const ReaderLock above(lockFileOf(fs::path(tree.root()).parent_path().string()), LOCK_EX, true);
    const ReaderLock itself(lockFileOf(tree.root()), LOCK_EX, true);
    ASSERT_TRUE(top.held() && above.held() && itself.held());
    ChildJobOptions options;
    options.prepare = [&locks] { ::setenv("VELMORA_LOCK_DIR", locks.root().c_str(), 1); };
    const ChildJob job = runJobInChild(tree.root(), kItems, options);
    EXPECT_EQ(tree.read("a.txt"), kKept) << lastCall(job);
    EXPECT_TRUE(fs::exists(lockFileOf("/")));
}

// Where the lock folder is missing, another account may put a link, a file or a folder of its own there: runs
// go on regardless (with their locks kept elsewhere, private), and what it put there stays as it was.
TEST(TwoRuns, ALockFolderPlantedByAnotherAccountBlocksNoRun) {
    if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to plant the folder as nobody";
    const struct {
        const char* name;
        bool (*plant)(const std::string& path, const std::string& elsewhere);
    } cases[] = {
        {"a link", [](const std::string& path,
                      const std::string& elsewhere) { return ::symlink(elsewhere.c_str(), path.c_str()) == 0; }},
        {"a file",
         [](const std::string& path, const std::string&) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             return fd >= 0 && ::close(fd) == 0;
         }},
        {"a folder of its own",
         [](const std::string& path, const std::string&) { return ::mkdir(path.c_str(), 0700) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        TempTree system;
        tree.write("a.txt", kListed + kKept);
        ::chmod(system.root().c_str(), 01777);
        system.mkdir("elsewhere");
        giveToNobody(system.path("elsewhere"));
        const std::string locks = system.path("locks");
        const std::string elsewhere = system.path("elsewhere");
        ASSERT_TRUE(asNobody([&] { return c.plant(locks, elsewhere); }));
        const std::map<std::string, std::string> planted = snapshotTree(system.root());
        ChildJobOptions options;
        options.prepare = [locks] { ::setenv("VELMORA_LOCK_DIR", locks.c_str(), 1); };
        const ChildJob job = runJobInChild(tree.root(), kItems, options);
        EXPECT_EQ(tree.read("a.txt"), kKept) << lastCall(job);
        EXPECT_EQ(snapshotTree(system.root()), planted);
    }
}

// A run as root that was killed leaves its lock files behind: they never block another account's run.
TEST(TwoRuns, LocksLeftByAKilledRootRunBlockNoOtherAccount) {
    if (!canSwitchUsers()) GTEST_SKIP() << "needs root, to run as nobody after root";
    TempTree tree;
    tree.write("a.txt", kListed + kKept);
    giveToNobody(tree.root());
    TempTree locks;  // the lock folder, open to every account, as /run/lock is
    ::chmod(locks.root().c_str(), 01777);
    // What a killed run as root leaves: its lock file of the tree, private to root, where every account looks.
    struct stat st {};
    ASSERT_EQ(::stat(tree.root().c_str(), &st), 0);
    const std::string old = locks.root() + "/" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
    const int fd = ::open(old.c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ChildJobOptions asNobodyToo;
    asNobodyToo.prepare = [&locks] {
        ::setenv("VELMORA_LOCK_DIR", locks.root().c_str(), 1);
        (void)becomeNobody();
    };
    const ChildJob job = runJobInChild(tree.root(), kItems, asNobodyToo);
    EXPECT_EQ(tree.read("a.txt"), kKept) << lastCall(job);
}

}  // namespace
