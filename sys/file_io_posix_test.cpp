#include "sys/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sys/file_io_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

// Linux only: FIFOs, mode bits, owners, symbolic links and file-size limits.
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(ReadFileBytes, RefusesAFifoWithoutWaitingForAWriter) {
    TempTree tree;
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0600), 0);
    std::string out = "old";
    EXPECT_FALSE(readFileBytes(tree.path("fifo"), out));
    EXPECT_EQ(out, "old");
}

TEST(ReplaceFileContents, NewFileGetsTheUsualMode) {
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

// In a directory anyone may write, a file of another user is never replaced, although the rename would
// succeed: not one we may not write, and not one we may, which would become ours. Run as another user in a
// child, so root can try it too.
TEST(ReplaceFileContents, AnotherUsersFileIsNeverTakenOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of another user and become one";
    constexpr uid_t kOther = 4321;
    for (const mode_t mode : {0644u, 0666u}) {
        SCOPED_TRACE(mode);
        TempTree tree;
        // A save as root first, as when the whole suite runs in one process: the child must not judge by it.
        tree.write("root.txt", "old");
        ASSERT_TRUE(replaceFileContents(tree.path("root.txt"), "new"));
        tree.write("d/a.txt", "old");
        ASSERT_EQ(::chmod(tree.path("d").c_str(), 0777), 0);
        ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(tree.path("d/a.txt").c_str(), mode), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) _exit(2);
            _exit(replaceFileContents(tree.path("d/a.txt"), "new") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(tree.read("d/a.txt"), "old");
        EXPECT_EQ(namesIn(tree.path("d")), std::vector<std::string>{"a.txt"});
    }
}

TEST(ReplaceFileContents, NeverWritesThroughALink) {
    TempTree tree;
    tree.write("real/a.txt", "old");
    ASSERT_EQ(::symlink("real/a.txt", tree.path("link.txt").c_str()), 0);
    SaveFailure failure = SaveFailure::none;
    EXPECT_FALSE(replaceFileContents(tree.path("link.txt"), "new", &failure));
    EXPECT_EQ(failure, SaveFailure::notWritten);
    char target[64] = {};
    EXPECT_EQ(::readlink(tree.path("link.txt").c_str(), target, sizeof target - 1), 10);
    EXPECT_STREQ(target, "real/a.txt");
    EXPECT_EQ(tree.read("real/a.txt"), "old");
    std::string out = "kept";
    EXPECT_FALSE(readFileBytes(tree.path("link.txt"), out)) << "nor read through one";
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"link.txt", "real"}));
}

TEST(ReplaceFileContents, ADanglingLinkCreatesNothing) {
    TempTree tree;
    ASSERT_EQ(::symlink("nowhere.txt", tree.path("dangling.txt").c_str()), 0);
    SaveFailure failure = SaveFailure::none;
    EXPECT_FALSE(replaceFileContents(tree.path("dangling.txt"), "new", &failure));
    EXPECT_EQ(failure, SaveFailure::notWritten);
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"dangling.txt"});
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
