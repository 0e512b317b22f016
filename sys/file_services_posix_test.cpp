/*
 * Linux-only tests of fileExists, findEntry and readWholeFile. Patterns match case-sensitively,
 * with "?" standing for one whole GBK character. The attribute word comes from the mode bits and a
 * leading dot. Names that do not convert come back with FF and open nothing. FIFOs, symbolic links
 * and files of 2 GiB or more are refused.
 */
#include "sys/file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/file_services_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

// Linux only: case-sensitive names, mode bits, symbolic links, FIFOs and sparse files.
namespace {

// An ASSERT inside a void helper returns only from the helper, so the calling test continues after
// a failed symlink.
void makeSymlink(const TempTree& tree, const char* target, std::string_view name) {
    ASSERT_EQ(symlink(target, tree.path(name).c_str()), 0);
}

void makeFifo(const TempTree& tree, std::string_view name) {
    ASSERT_EQ(mkfifo(tree.path(name).c_str(), 0644), 0);
}

// "plain?.txt" fails because "?" must consume exactly one character and never an empty run.
TEST(FileExists, FollowsLinuxPatternRules) {
    TempTree tree;
    tree.write("plain.txt", "x");
    const ExistsCase cases[] = {
        {"a question mark is never zero characters", "plain?.txt", false, false},
        {"names are case-sensitive", "PLAIN.txt", false, false},
    };
    for (const auto& c : cases)
        expectExists(tree, c);
}

TEST(FindEntry, MatchesTheLastComponentAsLinuxNamesAre) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "怪物.txt", "Upper.TXT", "foo.txtx"})
        tree.write(name, "x");
    const std::string monster = gbk("怪物.txt");
    const PatternCase cases[] = {
        {"an extension", "*.txt", {"a.txt", "b.txt", monster}},
        {"names are case-sensitive", "*.TXT", {"Upper.TXT"}},
        {"? is one byte of ASCII", "?.txt", {"a.txt", "b.txt"}},
        {"? is one whole GBK character", "??.txt", {monster}},
        {"? is never one byte of a GBK character", "????.txt", {}},
    };
    for (const auto& c : cases)
        expectMatches(tree, c);
}

// One findEntry query over the tree: the mask and filesOnly are passed through, and want holds the
// expected names.
struct FilterCase {
    const char* name;
    int mask;
    bool filesOnly;
    std::vector<std::string> want;
};

TEST(FindEntry, FiltersByTheAttributeWord) {
    TempTree tree;
    tree.write("plain.txt", "x");
    tree.write("ro.txt", "x");
    tree.write(".hidden.txt", "x");
    tree.mkdir("sub");
    tree.mkdir(".hdir");
    tree.mkdir("rodir");
    // ro.txt loses its owner's write bit and becomes read-only. rodir does too, yet a directory's
    // word stays kAttrDirectory alone, so it never counts as read-only.
    ASSERT_EQ(chmod(tree.path("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(tree.path("rodir").c_str(), 0555), 0);
    // Links and the FIFO are not regular files, so under a mask they get kAttrNormal and drop out;
    // filesOnly takes them as non-directories.
    makeSymlink(tree, "plain.txt", "filelink");
    makeSymlink(tree, "sub", "dirlink");
    makeSymlink(tree, "nowhere", "dangling");
    makeFifo(tree, "fifo");

    // Every entry except the four directories ".", "..", ".hdir", "rodir" and "sub".
    const std::vector<std::string> nonDirectories = {".hidden.txt", "dangling",  "dirlink", "fifo",
                                                     "filelink",    "plain.txt", "ro.txt"};
    // "*.*" matches dotless names such as "sub" through the trailing dot-star rule, and matches
    // "." and ".." as real directories.
    const FilterCase cases[] = {
        {"the walk's mask: real directories and regular files only",
         kAttrWalkMask,
         false,
         {".", "..", ".hdir", ".hidden.txt", "plain.txt", "ro.txt", "rodir", "sub"}},
        {"read-only: a file without its owner's write bit, never a directory", kAttrReadOnly, false, {"ro.txt"}},
        {"hidden: a file whose name starts with a dot, never a directory", kAttrHidden, false, {".hidden.txt"}},
        {"system: nothing here carries it", kAttrSystem, false, {}},
        {"directory: links to directories are none", kAttrDirectory, false, {".", "..", ".hdir", "rodir", "sub"}},
        {"archive: every regular file", kAttrArchive, false, {".hidden.txt", "plain.txt", "ro.txt"}},
        {"mask 0 wants the attribute word 0", 0, false, {}},
        {"normal cannot be asked for", kAttrNormal, false, {}},
        {"files only: every non-directory, links and FIFOs too", 0, true, nonDirectories},
        {"files only ignores the mask", kAttrDirectory, true, nonDirectories},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gbkPath gives the root as a GBK string, the form findEntry takes its pattern in.
        EXPECT_EQ(enumerate(gbkPath(tree) + "/*.*", c.mask, c.filesOnly), c.want);
    }
}

// The emoji has no GBK form, and the bad byte is no UTF-8, so each unconvertible part reads back
// as FF. That name then fails strict conversion, so neither fileExists nor readWholeFile opens a
// file by it.
TEST(FindEntry, NamesThatDoNotConvertComeBackWithFFAndOpenNothing) {
    TempTree tree;
    // A real "?" in a file name, listed by "*.txt" like any other character.
    tree.write("怪物?.txt", "the other file");
    tree.write("怪物😀.txt", "emoji");
    tree.write("bad\xC3(.txt", "not UTF-8");
    tree.write("怪物.txt", "1/100 祝福油\r\n");
    const std::string dir = gbkPath(tree) + "/";
    const std::string emoji = gbk("怪物") + "\xFF.txt";
    const std::string notUtf8 = "bad\xFF(.txt";
    EXPECT_EQ(enumerate(dir + "*.txt", kAttrWalkMask, false),
              (std::vector<std::string>{notUtf8, gbk("怪物.txt"), gbk("怪物?.txt"), emoji}));
    for (const std::string& name : {emoji, notUtf8}) {
        SCOPED_TRACE(hexBytes(name));
        EXPECT_FALSE(fileExists(dir + name));
        EXPECT_EQ(readWholeFile(dir + name), "");
    }
    // Contents come back byte for byte, with no code-page conversion.
    EXPECT_EQ(readWholeFile(dir + gbk("怪物.txt")), "1/100 祝福油\r\n");  // UTF-8 content, read as it is
}

struct ReadCase {
    const char* name;
    std::string path;  // under the tree's root
    std::string want;
};

TEST(ReadWholeFile, RefusesFifosAndLinks) {
    TempTree tree;
    // A non-empty target shows that the link's empty result is a refusal, not the read of an empty
    // file.
    tree.write("bom.txt", "\xEF\xBB\xBF");
    makeFifo(tree, "fifo");
    makeSymlink(tree, "bom.txt", "link");
    makeSymlink(tree, "nowhere", "dangling");
    const ReadCase cases[] = {
        {"a FIFO without a writer, at once", "fifo", ""},
        {"a link to a regular file, never followed", "link", ""},
        {"a dangling link", "dangling", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexBytes(readWholeFile(gbkPath(tree) + "/" + c.path)), hexBytes(c.want));
    }
}

// ftruncate makes sparse files, so these sizes cost no disk writes; a file system that refuses
// them skips the test.
TEST(ReadWholeFile, RefusesFilesOfTwoGibibytesAndMore) {
    TempTree tree;
    const struct {
        const char* name;
        std::int64_t size;
    } cases[] = {
        {"exactly 2 GiB", std::int64_t{1} << 31},
        {"4 GiB + 3, which is 3 in 32 bits", (std::int64_t{1} << 32) + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tree.path("big.bin");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool sized = ftruncate(fd, c.size) == 0;
        close(fd);
        if (!sized) GTEST_SKIP() << "the file system refuses a sparse file of " << c.size << " bytes";
        EXPECT_EQ(readWholeFile(gbk(path)).size(), 0u);
    }
}

}  // namespace
