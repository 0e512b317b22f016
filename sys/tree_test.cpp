/*
 * Tests the tree calls through open folder handles, as they behave on every platform. Each test
 * builds a temporary tree, opens its root, and then drives the calls under test: opening a root or
 * a subfolder, listing, reading with a size limit, replacing, creating, locking and removing. A
 * `TreeFile` filled by `readTreeFile` is what a later `replaceTreeFile` checks against, so every
 * replace here follows a read of the same name through the same root. Results are checked both
 * through the call's `TreeError` and by reading the tree back from outside.
 */
#include "sys/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/gbk.h"
#include "testsupport/names_in.h"
#include "testsupport/temp_tree.h"

// The tree through open folders, on every platform.
namespace {

// Uses EXPECT rather than ASSERT, so a root that fails to open is still returned closed and the
// test goes on, with later calls reporting their own failures.
TreeDirectory openRoot(const TempTree& tree) {
    TreeError error = TreeError::none;
    TreeDirectory root = openTreeRoot(gbk(tree.root()), error);
    EXPECT_TRUE(root.isOpen());
    EXPECT_EQ(error, TreeError::none);
    return root;
}

// The shown names of a folder's entries with their kinds, sorted.
std::vector<std::string> entriesOf(const TreeDirectory& directory) {
    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    EXPECT_TRUE(listDirectory(directory, entries, error));
    std::vector<std::string> names;
    for (const TreeEntry& entry : entries)
        names.push_back(entry.name + (entry.kind == EntryKind::directory ? "/" : ""));
    // Sorting makes the comparison independent of the order the listing returns.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TreeRoot, OpensOnlyAFolder) {
    TempTree tree;
    tree.write("a.txt", "x");
    const struct {
        const char* name;
        std::string path;
        TreeError error;
    } cases[] = {
        {"a missing folder", gbk(tree.path("missing")), TreeError::notFound},
        {"a file", gbk(tree.path("a.txt")), TreeError::notDirectory},
        {"an empty path", "", TreeError::notFound},
        {"a path that is no GBK", gbk(tree.root()) + "/\xFF\xFF", TreeError::notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TreeError error = TreeError::none;
        // Each case must give a closed directory and its own error; an empty path, for instance,
        // counts as not found rather than as not a directory.
        EXPECT_FALSE(openTreeRoot(c.path, error).isOpen());
        EXPECT_EQ(error, c.error);
    }
}

TEST(TreeWalk, ListsEveryEntryOnceWithItsKind) {
    TempTree tree;
    tree.write("a.txt", "x");
    tree.write(".hidden.txt", "x");
    tree.write("怪物.txt", "x");
    tree.mkdir("sub");
    const TreeDirectory root = openRoot(tree);
    // Shown names come back as GBK bytes, so the Chinese name is compared in its GBK form. In byte
    // order '.' (0x2E) comes before 'a', and a GBK lead byte above 0x7F sorts last. The hidden
    // dot-file is listed like any other entry.
    EXPECT_EQ(entriesOf(root), (std::vector<std::string>{".hidden.txt", "a.txt", "sub/", gbk("怪物.txt")}));
    TreeError error = TreeError::none;
    const TreeDirectory sub = openSubdirectory(root, systemNameOf("sub"), error);
    ASSERT_TRUE(sub.isOpen());
    EXPECT_EQ(entriesOf(sub), std::vector<std::string>{});
    // A file opened as a subfolder yields a closed handle and notDirectory, not notFound.
    EXPECT_FALSE(openSubdirectory(root, systemNameOf("a.txt"), error).isOpen());
    EXPECT_EQ(error, TreeError::notDirectory);
}

TEST(TreeFile, ReplacesOnlyTheFileThatWasRead) {
    TempTree tree;
    tree.write("a.txt", "old");
    const TreeDirectory root = openRoot(tree);
    const SystemName name = systemNameOf("a.txt");

    TreeFile file;
    std::string bytes;
    TreeError error = TreeError::none;
    ASSERT_TRUE(readTreeFile(root, name, file, bytes, error));
    EXPECT_EQ(bytes, "old");
    EXPECT_TRUE(replaceTreeFile(root, name, file, "new", error));
    EXPECT_EQ(tree.read("a.txt"), "new");
    // Exactly one name is left after a successful replace, so no temporary file remains beside it.
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});

    // Changed by someone else after the read: theirs to keep.
    TreeFile stale;
    ASSERT_TRUE(readTreeFile(root, name, stale, bytes, error));
    // This write gives the file other bytes and another length than were read, so the stale
    // `TreeFile` no longer matches it.
    tree.write("a.txt", "theirs, longer");
    // The refusal comes with the error changed, and the other writer's bytes and the single name
    // both stay.
    EXPECT_FALSE(replaceTreeFile(root, name, stale, "mine", error));
    EXPECT_EQ(error, TreeError::changed);
    EXPECT_EQ(tree.read("a.txt"), "theirs, longer");
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
}

TEST(TreeFile, ReadsNothingAboveItsLimitAndTellsTheSizeFirst) {
    TempTree tree;
    tree.write("a.txt", "12345");
    const TreeDirectory root = openRoot(tree);
    const SystemName name = systemNameOf("a.txt");
    const struct {
        std::uint64_t limit;
        bool read;
    } cases[] = {{4, false}, {5, true}};
    // The limit is inclusive: 4 bytes is below the 5-byte file and is refused with tooBig, while 5
    // reads the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        TreeFile file;
        std::string bytes = "before";
        TreeError error = TreeError::none;
        std::vector<std::uint64_t> heard;
        // The callback records each size it is told and checks that `bytes` is still untouched.
        // This proves the size is reported before any content is stored.
        const auto hear = [&](std::uint64_t size) {
            heard.push_back(size);
            EXPECT_EQ(bytes, "before") << "told before the read";
        };
        // On refusal the output string keeps "before" and the callback is never called, so a
        // too-big file is neither announced nor read.
        EXPECT_EQ(readTreeFile(root, name, file, bytes, error, c.limit, hear), c.read);
        EXPECT_EQ(error, c.read ? TreeError::none : TreeError::tooBig);
        EXPECT_EQ(bytes, c.read ? "12345" : "before");
        EXPECT_EQ(heard, c.read ? std::vector<std::uint64_t>{5} : std::vector<std::uint64_t>{});
    }
}

TEST(TreeFile, CreatesOnlyWhereNothingIs) {
    TempTree tree;
    tree.write("taken.txt", "theirs");
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    // The length-3 constructor keeps the embedded NUL, which the file must hold verbatim ("61 00
    // 62").
    EXPECT_TRUE(createTreeFile(root, systemNameOf("new.txt"), std::string("a\0b", 3), error));
    EXPECT_EQ(hexBytes(tree.read("new.txt")), "61 00 62");
    // An existing name is never overwritten; creating there fails with changed, and the existing
    // content stays.
    EXPECT_FALSE(createTreeFile(root, systemNameOf("taken.txt"), "mine", error));
    EXPECT_EQ(error, TreeError::changed);
    EXPECT_EQ(tree.read("taken.txt"), "theirs");
    EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"new.txt", "taken.txt"}));
}

TEST(TreeLock, ARunHoldsItsTreeAndEveryTreeInsideOrAroundIt) {
    TempTree tree;
    tree.mkdir("sub");
    tree.mkdir("sub2");
    const struct {
        const char* name;
        const char* first;  // below the tree, "" for itself
        bool firstExclusive;
        const char* second;
        bool secondExclusive;
        // Exclusive stands for a run and shared for a look. The table expects a run to conflict
        // with anything at, inside or around its tree, and two looks to share.
        bool secondGetsIt;
    } cases[] = {
        {"a run, then another", "", true, "", true, false},
        {"a run, then a look", "", true, "", false, false},
        {"a look, then a run", "", false, "", true, false},
        {"two looks", "", false, "", false, true},
        {"a run, then a run inside", "", true, "sub", true, false},
        {"a run, then a look inside", "", true, "sub", false, false},
        {"a run inside, then a run around it", "sub", true, "", true, false},
        {"a look inside, then a run around it", "sub", false, "", true, false},
        {"two runs side by side", "sub", true, "sub2", true, true},
        {"a look around a run inside: it only reads", "sub", true, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty folder string means the tree's own root; any other string names a folder below
        // it.
        const auto open = [&](const char* folder) {
            TreeError error = TreeError::none;
            return openTreeRoot(gbk(*folder ? tree.path(folder) : tree.root()), error);
        };
        // Both handles are made fresh for each case. Their locks must end with them at the end of
        // the iteration, or the next case's first lock would fail.
        TreeDirectory first = open(c.first);
        TreeDirectory second = open(c.second);
        ASSERT_TRUE(first.isOpen() && second.isOpen());
        TreeError error = TreeError::none;
        ASSERT_TRUE(lockTree(first, c.firstExclusive, error));
        // A refused second lock reports busy; a granted one leaves the error at none.
        EXPECT_EQ(lockTree(second, c.secondExclusive, error), c.secondGetsIt);
        EXPECT_EQ(error, c.secondGetsIt ? TreeError::none : TreeError::busy);
    }
    // Released with its folder.
    TreeDirectory again = openRoot(tree);
    TreeError error = TreeError::none;
    // Succeeds only because every earlier handle, and its lock, has been destroyed.
    EXPECT_TRUE(lockTree(again, true, error));
}

}  // namespace

namespace {

// Names reach the calls only from a folder's own listing, or from a run record read back: a name that is no
// single entry of its folder ("..", one with a separator) must never lead anywhere else.
TEST(TreeNames, ANameIsOneEntryOfItsFolder) {
    TempTree tree;
    tree.write("inside/a.txt", "inside");
    tree.write("secret.txt", "secret");
    TreeError error = TreeError::none;
    const TreeDirectory root = openRoot(tree);
    const TreeDirectory inside = openSubdirectory(root, systemNameOf("inside"), error);
    ASSERT_TRUE(inside.isOpen());
    // Each name either leaves the folder, refers to the folder itself, or is empty. Every call
    // below must refuse it.
    for (const char* name : {"..", ".", "../secret.txt", "a/../../secret.txt", ""}) {
        SCOPED_TRACE(name);
        const SystemName system = systemNameOf(name);
        TreeFile file;
        std::string bytes;
        EXPECT_FALSE(openSubdirectory(inside, system, error).isOpen());
        EXPECT_FALSE(makeSubdirectory(inside, system, error).isOpen());
        EXPECT_FALSE(readTreeFile(inside, system, file, bytes, error));
        EXPECT_FALSE(createTreeFile(inside, system, "x", error));
        EXPECT_FALSE(writeNewFile(inside, system, "x", error));
        EXPECT_FALSE(removeEntry(inside, system, error));
    }
    // The file above `inside` and the one within it keep their content, so no refused call reached
    // either of them.
    EXPECT_EQ(tree.read("secret.txt"), "secret");
    EXPECT_EQ(tree.read("inside/a.txt"), "inside");
}

}  // namespace

namespace {

// Removing an entry takes away a file at most: a folder in its place, with whatever it holds, stays.
TEST(TreeRemove, RemovingAnEntryNeverTakesAFolder) {
    TempTree tree;
    tree.write("x.txt/inside.txt", "theirs");
    tree.write("plain.txt", "plain");
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    // A folder under the name is refused with notRegularFile, and its contents are kept.
    EXPECT_FALSE(removeEntry(root, systemNameOf("x.txt"), error));
    EXPECT_EQ(error, TreeError::notRegularFile);
    EXPECT_EQ(tree.read("x.txt/inside.txt"), "theirs");
    EXPECT_TRUE(removeEntry(root, systemNameOf("plain.txt"), error));
    EXPECT_FALSE(tree.exists("plain.txt"));
}

// Only a record's own folder goes with everything in it.
TEST(TreeRemove, ARecordFolderGoesWithEverythingInIt) {
    TempTree tree;
    tree.write("run/files/a.txt", "a");
    tree.write("run/files/sub/deeper/b.txt", "b");
    tree.write("run/manifest.txt", "m");
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    // Removes the nested files and folders too, leaving the root empty.
    EXPECT_TRUE(removeRecordFolder(root, systemNameOf("run"), error)) << static_cast<int>(error);
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{});
    // A second removal finds nothing and reports notFound instead of succeeding quietly.
    EXPECT_FALSE(removeRecordFolder(root, systemNameOf("run"), error));
    EXPECT_EQ(error, TreeError::notFound);
}

}  // namespace
