#include "sys/tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "testsupport/gbk.h"
#include "testsupport/names_in.h"
#include "testsupport/temp_tree.h"

// Linux only: links, FIFOs, mode bits, owners, file-size limits and names that are no UTF-8.
namespace {

TreeDirectory openRoot(const TempTree& tree) {
    TreeError error = TreeError::none;
    return openTreeRoot(gbk(tree.root()), error);
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Reads `name` in `folder` (a UTF-8 path) and replaces it with `bytes`, as the job saves a drop file.
bool readAndReplace(const std::string& folder, const SystemName& name, std::string_view bytes, TreeError& error) {
    const TreeDirectory directory = openTreeRoot(gbk(folder), error);
    TreeFile file;
    std::string old;
    return directory.isOpen() && readTreeFile(directory, name, file, old, error) &&
           replaceTreeFile(directory, name, file, bytes, error);
}

TEST(TreePosix, NeverFollowsALink) {
    TempTree tree;
    TempTree outside;
    outside.write("secret.txt", "secret");
    outside.mkdir("dir");
    ASSERT_EQ(::symlink(outside.path("secret.txt").c_str(), tree.path("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path("dir").c_str(), tree.path("dirlink").c_str()), 0);
    const TreeDirectory root = openRoot(tree);

    TreeFile file;
    std::string bytes = "kept";
    TreeError error = TreeError::none;
    EXPECT_FALSE(readTreeFile(root, "link.txt", file, bytes, error));
    EXPECT_EQ(error, TreeError::link);
    EXPECT_EQ(bytes, "kept");
    EXPECT_FALSE(openSubdirectory(root, "dirlink", error).isOpen());
    EXPECT_EQ(error, TreeError::link);
    EXPECT_TRUE(linksToDirectory(root, "dirlink"));
    EXPECT_FALSE(linksToDirectory(root, "link.txt"));

    // A link to nothing is no free name: a new file never appears at its target.
    ASSERT_EQ(::symlink(outside.path("new.txt").c_str(), tree.path("dangling.txt").c_str()), 0);
    EXPECT_FALSE(readTreeFile(root, "dangling.txt", file, bytes, error));
    EXPECT_EQ(error, TreeError::link);
    EXPECT_FALSE(createTreeFile(root, "dangling.txt", "new", error));
    EXPECT_FALSE(outside.exists("new.txt"));

    // Read, then swapped for a link before the replace: the link stays and its target is untouched.
    tree.write("a.txt", "old");
    ASSERT_TRUE(readTreeFile(root, "a.txt", file, bytes, error));
    ASSERT_EQ(::unlink(tree.path("a.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path("secret.txt").c_str(), tree.path("a.txt").c_str()), 0);
    EXPECT_FALSE(replaceTreeFile(root, "a.txt", file, "new", error));
    EXPECT_EQ(error, TreeError::changed);
    EXPECT_EQ(outside.read("secret.txt"), "secret");
    struct stat st {};
    ASSERT_EQ(::lstat(tree.path("a.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(TreePosix, RefusesWhatIsNoRegularFileWithoutWaiting) {
    TempTree tree;
    ASSERT_EQ(::mkfifo(tree.path("fifo.txt").c_str(), 0600), 0);
    tree.mkdir("dir.txt");
    const TreeDirectory root = openRoot(tree);
    for (const char* name : {"fifo.txt", "dir.txt"}) {
        SCOPED_TRACE(name);
        TreeFile file;
        std::string bytes;
        TreeError error = TreeError::none;
        EXPECT_FALSE(readTreeFile(root, name, file, bytes, error));
        EXPECT_EQ(error, TreeError::notRegularFile);
    }
}

TEST(TreePosix, NamesThatAreNoTextStillOpenTheirOwnFile) {
    TempTree tree;
    const std::string raw = "\xFF\xFE-\xED\x9E\xA3.txt";  // no UTF-8, then a Hangul syllable GBK lacks
    tree.write(raw, "x");
    const TreeDirectory root = openRoot(tree);
    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    ASSERT_TRUE(listDirectory(root, entries, error));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name,
              "?"
              "?-?.txt");
    TreeFile file;
    std::string bytes;
    ASSERT_TRUE(readTreeFile(root, entries[0].systemName, file, bytes, error));
    EXPECT_TRUE(replaceTreeFile(root, entries[0].systemName, file, "y", error));
    EXPECT_EQ(tree.read(raw), "y");
}

// Names copied from Windows keep their GBK bytes on Linux: shown as the GBK they are, rather than as "?".
TEST(TreePosix, NamesInGbkAreShownAsGbk) {
    const struct {
        const char* name;
        std::string raw;
        std::string shown;
    } cases[] = {
        {"GBK that is no UTF-8", "\xB9\xD6\xCE\xEF.txt", "\xB9\xD6\xCE\xEF.txt"},  // 怪物
        {"UTF-8 as ever", "\xE6\x80\xAA.txt", "\xB9\xD6.txt"},                     // 怪
        {"neither", "\xFF\xB9.txt", "??.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write(c.raw, "x");
        const TreeDirectory root = openRoot(tree);
        std::vector<TreeEntry> entries;
        TreeError error = TreeError::none;
        ASSERT_TRUE(listDirectory(root, entries, error));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(hexBytes(entries[0].name), hexBytes(c.shown));
    }
}

// The owner's write bit decides, so root is refused too, and a group that may write changes nothing; a file made
// read-only after its read is not replaced.
TEST(TreePosix, ReadOnlyFilesAreNeverReplaced) {
    TempTree tree;
    tree.write("ro.txt", "old");
    tree.write("later.txt", "old");
    const TreeDirectory root = openRoot(tree);
    TreeFile file;
    std::string bytes;
    TreeError error = TreeError::none;
    for (const mode_t mode : {0444u, 0464u}) {
        SCOPED_TRACE(mode);
        ::chmod(tree.path("ro.txt").c_str(), mode);
        ASSERT_TRUE(readTreeFile(root, "ro.txt", file, bytes, error));
        EXPECT_EQ(checkReplaceable(root, "ro.txt", file), TreeError::readOnly);
        EXPECT_FALSE(replaceTreeFile(root, "ro.txt", file, "new", error));
        EXPECT_EQ(error, TreeError::readOnly);
    }

    ASSERT_TRUE(readTreeFile(root, "later.txt", file, bytes, error));
    ::chmod(tree.path("later.txt").c_str(), 0444);
    EXPECT_FALSE(replaceTreeFile(root, "later.txt", file, "new", error));
    EXPECT_EQ(error, TreeError::readOnly);
    EXPECT_EQ(tree.read("ro.txt"), "old");
    EXPECT_EQ(tree.read("later.txt"), "old");
    EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"later.txt", "ro.txt"}));
}

TEST(TreePosix, AReplaceKeepsTheModeAndTheOwner) {
    for (const mode_t mode : {0600u, 0640u, 0755u, 0620u, 02750u}) {
        SCOPED_TRACE(mode);
        TempTree tree;
        tree.write("a.txt", "old content");
        ASSERT_EQ(::chmod(tree.path("a.txt").c_str(), mode), 0);
        TreeError error = TreeError::none;
        ASSERT_TRUE(readAndReplace(tree.root(), "a.txt", "new", error)) << static_cast<int>(error);
        EXPECT_EQ(tree.read("a.txt"), "new");
        EXPECT_EQ(modeOf(tree.path("a.txt")), mode);
        EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
    }
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    TempTree tree;
    tree.write("a.txt", "old");
    ASSERT_EQ(::chown(tree.path("a.txt").c_str(), 4321, 8765), 0);
    TreeError error = TreeError::none;
    ASSERT_TRUE(readAndReplace(tree.root(), "a.txt", "new", error)) << static_cast<int>(error);
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}

TEST(TreePosix, ANewFileGetsTheUsualMode) {
    TempTree tree;
    const TreeDirectory root = openRoot(tree);
    const mode_t previous = ::umask(022);
    TreeError error = TreeError::none;
    const bool created = createTreeFile(root, systemNameOf(gbk("祝福油.txt")), std::string("a\0b", 3), error);
    ::umask(previous);
    ASSERT_TRUE(created) << static_cast<int>(error);
    EXPECT_EQ(hexBytes(tree.read("祝福油.txt")), "61 00 62");
    EXPECT_EQ(modeOf(tree.path("祝福油.txt")), 0644u);
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"祝福油.txt"});
}

// In a folder anyone may write, a file of another user is never replaced, although the rename would succeed:
// not one we may not write, and not one we may, which would become ours. Run as another user in a child, so
// root can try it too.
TEST(TreePosix, AnotherUsersFileIsNeverTakenOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of another user and become one";
    constexpr uid_t kOther = 4321;
    for (const mode_t mode : {0644u, 0666u}) {
        SCOPED_TRACE(mode);
        TempTree tree;
        // A replace as root first, as when the whole suite runs in one process: the child must not judge by it.
        tree.write("root.txt", "old");
        TreeError error = TreeError::none;
        ASSERT_TRUE(readAndReplace(tree.root(), "root.txt", "new", error));
        tree.write("d/a.txt", "old");
        ASSERT_EQ(::chmod(tree.path("d").c_str(), 0777), 0);
        ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(tree.path("d/a.txt").c_str(), mode), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) _exit(2);
            TreeError childError = TreeError::none;
            _exit(readAndReplace(tree.path("d"), "a.txt", "new", childError) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(tree.read("d/a.txt"), "old");
        EXPECT_EQ(namesIn(tree.path("d")), std::vector<std::string>{"a.txt"});
    }
}

// Replaces `path`'s file with `bytes` in a child process whose files may not grow beyond 1000 bytes. With
// `ignoreLimitSignal` the write fails with EFBIG; without it the kernel kills the child part-way. Returns the
// child's wait status; it exits with 0 when the replace failed.
int replaceInSizeLimitedChild(const TempTree& tree, const SystemName& name, std::string_view bytes,
                              bool ignoreLimitSignal) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        const rlimit small{1000, 1000};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        if (ignoreLimitSignal) ::signal(SIGXFSZ, SIG_IGN);
        TreeError error = TreeError::none;
        ::_exit(readAndReplace(tree.root(), name, bytes, error) ? 1 : 0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(TreePosix, AWriteFailingPartWayLeavesTheOldFileAndNoTemporary) {
    TempTree tree;
    const std::string old = gbk("1/100 祝福油\r\n");
    tree.write("a.txt", old);
    const int status = replaceInSizeLimitedChild(tree, "a.txt", std::string(5000, 'x'), true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(old));
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
}

TEST(TreePosix, AProcessKilledPartWayLeavesTheOldFileWhole) {
    TempTree tree;
    const std::string old = gbk("1/100 祝福油\r\n");
    tree.write("a.txt", old);
    const int status = replaceInSizeLimitedChild(tree, "a.txt", std::string(5000, 'x'), false);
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

namespace {

// A record keeps the file it read by a second name: the very file, whatever the name holds by then, and the
// replace that follows still finds it unchanged.
TEST(TreePosix, ALinkKeepsTheFileThatWasReadAndTheReplaceGoesOn) {
    TempTree tree;
    TempTree record;
    tree.write("a.txt", "old");
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    const TreeDirectory kept = openTreeRoot(gbk(record.root()), error);
    TreeFile file;
    std::string bytes;
    ASSERT_TRUE(readTreeFile(root, "a.txt", file, bytes, error));
    ASSERT_TRUE(linkTreeFile(file, kept, "a.txt", error));
    EXPECT_TRUE(replaceTreeFile(root, "a.txt", file, "new", error)) << static_cast<int>(error);
    EXPECT_EQ(tree.read("a.txt"), "new");
    EXPECT_EQ(record.read("a.txt"), "old");

    // Another name for the same file after the read: the link takes the file that was read through it.
    tree.write("b.txt", "read");
    ASSERT_TRUE(readTreeFile(root, "b.txt", file, bytes, error));
    ASSERT_EQ(::link(tree.path("b.txt").c_str(), tree.path("b2.txt").c_str()), 0);
    ASSERT_EQ(::rename(tree.path("a.txt").c_str(), tree.path("b.txt").c_str()), 0);
    ASSERT_TRUE(linkTreeFile(file, kept, "b.txt", error));
    EXPECT_EQ(record.read("b.txt"), "read") << "not the file the name holds now";
    EXPECT_FALSE(replaceTreeFile(root, "b.txt", file, "mine", error));
    EXPECT_EQ(error, TreeError::changed);

    // Swapped away with no name left: nothing to link, and the caller copies the bytes it read instead.
    tree.write("d.txt", "read");
    ASSERT_TRUE(readTreeFile(root, "d.txt", file, bytes, error));
    ASSERT_EQ(::rename(tree.path("b2.txt").c_str(), tree.path("d.txt").c_str()), 0);
    EXPECT_FALSE(linkTreeFile(file, kept, "d.txt", error));
    EXPECT_FALSE(record.exists("d.txt"));

    // Written to after the read: no link, for it would keep other bytes than were read.
    tree.write("c.txt", "read");
    ASSERT_TRUE(readTreeFile(root, "c.txt", file, bytes, error));
    { std::ofstream(tree.path("c.txt"), std::ios::app) << " and more"; }
    EXPECT_FALSE(linkTreeFile(file, kept, "c.txt", error));
    EXPECT_EQ(error, TreeError::changed);
    EXPECT_FALSE(record.exists("c.txt"));
}

// A folder found by the walk is still below the root only while every name from the root leads to it: each
// way of taking it out (renamed, a folder above it moved, a link or another folder put under its name) is
// seen, by the folder itself and by the identity taken once when it was opened.
TEST(TreePosix, AFolderMovedOutOfTheTreeNoLongerReachesIt) {
    const struct {
        const char* name;
        void (*change)(const TempTree& tree, const TempTree& outside);
        bool reached;       // a/b
        bool aboveReached;  // a
    } cases[] = {
        {"left in place", [](const TempTree&, const TempTree&) {}, true, true},
        {"renamed",
         [](const TempTree& tree, const TempTree&) {
             ASSERT_EQ(::rename(tree.path("a/b").c_str(), tree.path("a/c").c_str()), 0);
         },
         false, true},
        {"the folder above moved out",
         [](const TempTree& tree, const TempTree& outside) {
             ASSERT_EQ(::rename(tree.path("a").c_str(), outside.path("a").c_str()), 0);
         },
         false, false},
        {"a link to it in its place",
         [](const TempTree& tree, const TempTree& outside) {
             ASSERT_EQ(::rename(tree.path("a/b").c_str(), outside.path("b").c_str()), 0);
             ASSERT_EQ(::symlink(outside.path("b").c_str(), tree.path("a/b").c_str()), 0);
         },
         false, true},
        {"another folder in its place",
         [](const TempTree& tree, const TempTree& outside) {
             ASSERT_EQ(::rename(tree.path("a/b").c_str(), outside.path("b").c_str()), 0);
             ASSERT_EQ(::mkdir(tree.path("a/b").c_str(), 0755), 0);
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        TempTree outside;
        tree.write("a/b/x.txt", "x");
        const TreeDirectory root = openRoot(tree);
        TreeError error = TreeError::none;
        const TreeDirectory a = openSubdirectory(root, "a", error);
        const TreeDirectory b = openSubdirectory(a, "b", error);
        ASSERT_TRUE(b.isOpen());
        const FileStamp identity = directoryIdentity(b);
        c.change(tree, outside);
        EXPECT_EQ(reachesFolder(root, {"a", "b"}, b), c.reached);
        EXPECT_EQ(reachesFolder(root, {"a", "b"}, identity), c.reached);
        EXPECT_EQ(reachesFolder(root, {"a"}, directoryIdentity(a)), c.aboveReached);
    }
}

}  // namespace

namespace {

// Undo takes away a file it made only while the name still holds that very file: another account that swaps a
// folder (or another file) in between gets it back untouched.
TEST(TreePosix, AMadeFileIsRemovedOnlyWhileItIsStillThere) {
    const struct {
        const char* name;
        void (*swap)(const TempTree&);
        TreeError error;
    } cases[] = {
        {"unchanged", [](const TempTree&) {}, TreeError::none},
        {"folder swapped in",
         [](const TempTree& tree) {
             ASSERT_EQ(::unlink(tree.path("x.txt").c_str()), 0);
             tree.write("x.txt/a.txt", "theirs");
         },
         TreeError::notRegularFile},
        {"other file swapped in",
         [](const TempTree& tree) {
             ASSERT_EQ(::unlink(tree.path("x.txt").c_str()), 0);
             tree.write("x.txt", "theirs");
         },
         TreeError::changed},
        {"link swapped in",
         [](const TempTree& tree) {
             ASSERT_EQ(::unlink(tree.path("x.txt").c_str()), 0);
             ASSERT_EQ(::symlink("elsewhere", tree.path("x.txt").c_str()), 0);
         },
         TreeError::link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("x.txt", "made");
        const TreeDirectory root = openRoot(tree);
        TreeFile file;
        std::string bytes;
        TreeError error = TreeError::none;
        ASSERT_TRUE(readTreeFile(root, "x.txt", file, bytes, error));
        c.swap(tree);
        EXPECT_EQ(removeTreeFile(root, "x.txt", file, error), c.error == TreeError::none);
        EXPECT_EQ(error, c.error);
        if (c.error == TreeError::none) {
            EXPECT_FALSE(tree.exists("x.txt"));
        } else if (c.error == TreeError::notRegularFile) {
            EXPECT_EQ(tree.read("x.txt/a.txt"), "theirs");
        } else if (c.error == TreeError::changed) {
            EXPECT_EQ(tree.read("x.txt"), "theirs");
        }
    }
}

}  // namespace
