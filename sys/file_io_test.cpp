#include "sys/file_services.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// Names in the directory, sorted, hidden ones included (a temporary file starts with ".").
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(ReadFileBytes, ReadsEveryByte) {
    TempTree tree;
    const std::string bytes = std::string("\xFF\xFE\0\r\n", 5) + gbk("祝福油");
    tree.write("a.txt", bytes);
    tree.write("empty.txt", "");
    std::string out = "old";
    ASSERT_TRUE(readFileBytes(tree.path("a.txt"), out));
    EXPECT_EQ(hexBytes(out), hexBytes(bytes));
    ASSERT_TRUE(readFileBytes(tree.path("empty.txt"), out));
    EXPECT_EQ(out, "");
}

TEST(ReadFileBytes, GbkPathNamesTheUtf8File) {
    TempTree tree;
    tree.write("怪物.txt", "x");
    std::string out;
    ASSERT_TRUE(readFileBytes(tree.path(gbk("怪物.txt")), out));
    EXPECT_EQ(out, "x");
}

TEST(ReadFileBytes, FailureLeavesTheOutputAlone) {
    TempTree tree;
    tree.mkdir("dir");
    tree.write("\xE6\x80\xAA", "x");  // 怪 in UTF-8: as a GBK path these bytes are invalid
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"missing file", tree.path("missing.txt")},
        {"directory", tree.path("dir")},
        {"FIFO is refused without waiting for a writer", tree.path("fifo")},
        {"path that is no GBK", tree.path("\xE6\x80\xAA")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "old";
        EXPECT_FALSE(readFileBytes(c.path, out));
        EXPECT_EQ(out, "old");
    }
}

TEST(ReplaceFileContents, CreatesANewFileWithTheUsualMode) {
    TempTree tree;
    const mode_t previous = ::umask(022);
    SaveFailure failure = SaveFailure::notWritten;
    const bool saved = replaceFileContents(tree.path(gbk("祝福油.txt")), std::string("a\0b", 3), &failure);
    ::umask(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ(failure, SaveFailure::none);
    EXPECT_EQ(hexBytes(tree.read("祝福油.txt")), "61 00 62");
    EXPECT_EQ(modeOf(tree.path("祝福油.txt")), 0644u);
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"祝福油.txt"});
}

TEST(ReplaceFileContents, KeepsPermissionBits) {
    for (const mode_t mode : {0600u, 0640u, 0755u, 0620u, 02750u}) {
        SCOPED_TRACE(mode);
        TempTree tree;
        tree.write("a.txt", "old content");
        ASSERT_EQ(::chmod(tree.path("a.txt").c_str(), mode), 0);
        ASSERT_TRUE(replaceFileContents(tree.path("a.txt"), "new"));
        EXPECT_EQ(tree.read("a.txt"), "new");
        EXPECT_EQ(modeOf(tree.path("a.txt")), mode);
        EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
    }
}

TEST(ReplaceFileContents, KeepsOwnerAndGroupWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    TempTree tree;
    tree.write("a.txt", "old");
    ASSERT_EQ(::chown(tree.path("a.txt").c_str(), 4321, 8765), 0);
    ASSERT_TRUE(replaceFileContents(tree.path("a.txt"), "new"));
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}

TEST(ReplaceFileContents, RefusesAFileItsOwnerMayNotWrite) {
    // Decided from the mode bits, so this holds for root as well.
    for (const mode_t mode : {0444u, 0464u, 0000u}) {
        SCOPED_TRACE(mode);
        TempTree tree;
        tree.write("a.txt", "old");
        ASSERT_EQ(::chmod(tree.path("a.txt").c_str(), mode), 0);
        SaveFailure failure = SaveFailure::none;
        EXPECT_FALSE(replaceFileContents(tree.path("a.txt"), "new", &failure));
        EXPECT_EQ(failure, SaveFailure::readOnly);
        ::chmod(tree.path("a.txt").c_str(), 0600);
        EXPECT_EQ(tree.read("a.txt"), "old");
        EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
    }
}

TEST(ReplaceFileContents, SymlinkKeepsPointingWhereItDid) {
    TempTree tree;
    tree.write("real/a.txt", "old");
    ASSERT_EQ(::symlink("real/a.txt", tree.path("link.txt").c_str()), 0);
    ASSERT_EQ(::chmod(tree.path("real/a.txt").c_str(), 0640), 0);
    ASSERT_TRUE(replaceFileContents(tree.path("link.txt"), "new"));
    struct stat st {};
    ASSERT_EQ(::lstat(tree.path("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char target[64] = {};
    EXPECT_EQ(::readlink(tree.path("link.txt").c_str(), target, sizeof target - 1), 10);
    EXPECT_STREQ(target, "real/a.txt");
    EXPECT_EQ(tree.read("real/a.txt"), "new");
    EXPECT_EQ(modeOf(tree.path("real/a.txt")), 0640u);
    EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"link.txt", "real"}));
    EXPECT_EQ(namesIn(tree.path("real")), std::vector<std::string>{"a.txt"});
}

TEST(ReplaceFileContents, PathsThatNameNoWritableFileCreateNothing) {
    TempTree tree;
    tree.mkdir("dir");
    ASSERT_EQ(::symlink("nowhere.txt", tree.path("dangling.txt").c_str()), 0);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"missing directory", tree.path("missing/a.txt")},
        {"directory", tree.path("dir")},
        {"trailing separator", tree.path("dir/")},
        {"dangling link", tree.path("dangling.txt")},
        {"path that is no GBK", tree.path("a\xFF.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveFailure failure = SaveFailure::none;
        EXPECT_FALSE(replaceFileContents(c.path, "new", &failure));
        EXPECT_EQ(failure, SaveFailure::notWritten);
        EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"dangling.txt", "dir"}));
        EXPECT_EQ(namesIn(tree.path("dir")), std::vector<std::string>{});
    }
}

// Saves `bytes` over `path` in a child process whose files may not grow beyond 1000 bytes. With
// `ignoreLimitSignal` the write fails with EFBIG; without it the kernel kills the child part-way.
// Returns the child's wait status; it exits with 0 when the save reported notWritten.
int saveInSizeLimitedChild(const std::string& path, std::string_view bytes, bool ignoreLimitSignal) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        const rlimit small{1000, 1000};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        if (ignoreLimitSignal) ::signal(SIGXFSZ, SIG_IGN);
        SaveFailure failure = SaveFailure::none;
        const bool saved = replaceFileContents(path, bytes, &failure);
        ::_exit(!saved && failure == SaveFailure::notWritten ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(ReplaceFileContents, WriteFailingPartWayLeavesTheOldFileAndNoTemporary) {
    TempTree tree;
    const std::string old = gbk("1/100 祝福油\r\n");
    tree.write("a.txt", old);
    const int status = saveInSizeLimitedChild(tree.path("a.txt"), std::string(5000, 'x'), true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(old));
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
}

TEST(ReplaceFileContents, ProcessKilledPartWayLeavesTheOldFileWhole) {
    TempTree tree;
    const std::string old = gbk("1/100 祝福油\r\n");
    tree.write("a.txt", old);
    const int status = saveInSizeLimitedChild(tree.path("a.txt"), std::string(5000, 'x'), false);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(old));
    // The cut temporary file stays behind, under a name that a later walk never takes for a drop file.
    const std::vector<std::string> names = namesIn(tree.root());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".a.txt.", 0), 0u) << names[0];
    EXPECT_FALSE(names[0].ends_with(".txt")) << names[0];
    EXPECT_EQ(names[1], "a.txt");
}

}  // namespace
