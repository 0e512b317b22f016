/*
 * Tests readFileBytes and replaceFileContents on every platform, each test in its own TempTree.
 * Reads must be byte-exact and must find a file stored under its UTF-8 name when given a GBK path.
 * Failed reads must leave the caller's string unchanged, and failed saves must leave the tree
 * unchanged. namesIn on the tree's root confirms that a successful save leaves no temporary file
 * beside the target.
 */
#include "sys/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/file_io_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// The second read goes into a string that already holds data, so it shows that an empty file
// replaces the output rather than appending, and still counts as success.
TEST(ReadFileBytes, ReadsEveryByte) {
    TempTree tree;
    // The explicit length 5 keeps the zero byte that a C-string literal would cut short.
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
    // Only the argument is GBK. The file was written under its UTF-8 spelling, so a match proves
    // the path is converted before the open.
    ASSERT_TRUE(readFileBytes(tree.path(gbk("怪物.txt")), out));
    EXPECT_EQ(out, "x");
}

TEST(ReadFileBytes, FailureLeavesTheOutputAlone) {
    TempTree tree;
    tree.mkdir("dir");
    tree.write("\xE6\x80\xAA", "x");  // 怪 in UTF-8: as a GBK path these bytes are invalid
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"missing file", tree.path("missing.txt")},
        {"directory", tree.path("dir")},
        {"path that is no GBK", tree.path("\xE6\x80\xAA")},
    };
    // Each case starts from "old", so a failure that cleared or partly filled the output shows up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "old";
        EXPECT_FALSE(readFileBytes(c.path, out));
        EXPECT_EQ(out, "old");
    }
}

TEST(ReplaceFileContents, CreatesANewFile) {
    TempTree tree;
    // Starting from notWritten proves the call sets failure to none on success rather than leaving
    // it alone.
    SaveFailure failure = SaveFailure::notWritten;
    ASSERT_TRUE(replaceFileContents(tree.path(gbk("祝福油.txt")), std::string("a\0b", 3), &failure));
    EXPECT_EQ(failure, SaveFailure::none);
    EXPECT_EQ(hexBytes(tree.read("祝福油.txt")), "61 00 62");
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"祝福油.txt"});
}

TEST(ReplaceFileContents, PathsThatNameNoWritableFileCreateNothing) {
    TempTree tree;
    tree.mkdir("dir");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"missing directory", tree.path("missing/a.txt")},
        {"directory", tree.path("dir")},
        {"trailing separator", tree.path("dir/")},
        {"path that is no GBK", tree.path("a\xFF.txt")},
    };
    // Both directories are checked after every case, so a case that created the missing directory
    // or left a temporary fails at once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveFailure failure = SaveFailure::none;
        EXPECT_FALSE(replaceFileContents(c.path, "new", &failure));
        EXPECT_EQ(failure, SaveFailure::notWritten);
        EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"dir"});
        EXPECT_EQ(namesIn(tree.path("dir")), std::vector<std::string>{});
    }
}

}  // namespace
