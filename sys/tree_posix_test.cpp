#include "sys/tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "sys/file_io_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

// Linux only: links, FIFOs, mode bits and names that are no UTF-8.
namespace {

TreeDirectory openRoot(const TempTree& tree) {
    TreeError error = TreeError::none;
    return openTreeRoot(gbk(tree.root()), error);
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

// The owner's write bit decides, so root is refused too; a file made read-only after its read is not replaced.
TEST(TreePosix, ReadOnlyFilesAreNeverReplaced) {
    TempTree tree;
    tree.write("ro.txt", "old");
    tree.write("later.txt", "old");
    ::chmod(tree.path("ro.txt").c_str(), 0444);
    const TreeDirectory root = openRoot(tree);
    TreeFile file;
    std::string bytes;
    TreeError error = TreeError::none;
    ASSERT_TRUE(readTreeFile(root, "ro.txt", file, bytes, error));
    EXPECT_EQ(checkReplaceable(root, "ro.txt", file), TreeError::readOnly);
    EXPECT_FALSE(replaceTreeFile(root, "ro.txt", file, "new", error));
    EXPECT_EQ(error, TreeError::readOnly);

    ASSERT_TRUE(readTreeFile(root, "later.txt", file, bytes, error));
    ::chmod(tree.path("later.txt").c_str(), 0444);
    EXPECT_FALSE(replaceTreeFile(root, "later.txt", file, "new", error));
    EXPECT_EQ(error, TreeError::readOnly);
    EXPECT_EQ(tree.read("ro.txt"), "old");
    EXPECT_EQ(tree.read("later.txt"), "old");
    EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"later.txt", "ro.txt"}));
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

}  // namespace
