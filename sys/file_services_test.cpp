/*
 * Tests the platform-neutral promises of fileExists, findEntry, closeFind and readWholeFile
 * against a fresh TempTree. Each test writes its files by UTF-8 name and passes GBK paths built by
 * gbkPath. findEntry works as a protocol on a caller-held FindHandle: a non-empty pattern closes
 * any old search and starts a new one, "" continues the current one, and the end of a search
 * returns "" and sets the handle to null. A search left before its end must be given to closeFind.
 * Enumerations are sorted before they are compared, because the file system chooses the order.
 */
#include "sys/file_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "sys/file_services_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

TEST(FileExists, FollowsThePatternRules) {
    TempTree tree;
    tree.write("Data/notes.doc", "x");
    tree.write("plain.txt", "x");
    tree.write("sub/inner.txt", "x");
    tree.write("怪物.txt", "x");
    tree.mkdir("Empty");
    const ExistsCase cases[] = {
        {"a directory", "Data", false, true},
        {"a plain file", "plain.txt", false, true},
        {"a file inside a directory", "Data/notes.doc", false, true},
        {"a GBK name", gbk("怪物.txt"), false, true},
        {"a missing name", "missing", false, false},
        {"a directory with a trailing separator", "Data/", false, false},
        {"a file with a trailing separator", "plain.txt/", false, false},
        {"the root directory with its separator", "/", true, false},
        {"the empty path", "", true, false},
        {"a star that matches", "Da*", false, true},
        {"a star that matches nothing", "Zz*", false, false},
        {"a question mark for one character", "plai?.txt", false, true},
        {"a star in a directory component is no wildcard", "s*b/inner.txt", false, false},
        {"a star finds . in an empty directory", "Empty/*", false, true},
        {"a file taken for a directory", "plain.txt/x", false, false},
        {"bytes that are no GBK name", "plain.txt\xFF", false, false},
        {"a 00 byte ends nothing", std::string("plain.txt\0.bak", 14), false, false},
    };
    for (const auto& c : cases)
        expectExists(tree, c);
}

TEST(FileExists, ResolvesRelativePathsAgainstTheCurrentDirectory) {
    TempTree tree;
    tree.write("plain.txt", "abc");
    std::error_code ec;
    // The old directory is kept so it can be restored at the end: the current directory belongs to
    // the whole process, not to this test.
    const std::filesystem::path previous = std::filesystem::current_path(ec);
    ASSERT_FALSE(ec);
    // The root is read as UTF-8 through a u8string, so a root with non-ASCII characters names the
    // right folder.
    std::filesystem::current_path(std::filesystem::path(std::u8string(tree.root().begin(), tree.root().end())), ec);
    ASSERT_FALSE(ec);
    EXPECT_TRUE(fileExists("plain.txt"));
    EXPECT_TRUE(fileExists("*.txt"));
    EXPECT_EQ(readWholeFile("plain.txt"), "abc");
    EXPECT_EQ(enumerate("*.txt", kAttrWalkMask, false), std::vector<std::string>{"plain.txt"});
    std::filesystem::current_path(previous, ec);
}

TEST(FindEntry, MatchesTheLastComponent) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "readme", "怪物.txt", "x.y.z", "Upper.TXT"})
        tree.write(name, "x");
    tree.mkdir("sub");
    const std::string monster = gbk("怪物.txt");
    // A pattern ending in ".*" also matches names with no dot. For example, "readme.*" gives
    // "readme" and "*.*" gives "sub", while "*.y" needs a real dot followed by "y" at the end and
    // so matches nothing.
    const PatternCase cases[] = {
        {"*.* takes names without a dot too",
         "*.*",
         {".", "..", "Upper.TXT", "a.txt", "b.txt", "readme", "sub", monster, "x.y.z"}},
        {"* takes every name", "*", {".", "..", "Upper.TXT", "a.txt", "b.txt", "readme", "sub", monster, "x.y.z"}},
        {"a star after a GBK character", gbk("怪") + "*", {monster}},
        {"a final .* also matches no dot", "readme.*", {"readme"}},
        {"a final .* matches the rest", "x.*", {"x.y.z"}},
        {"a dot inside needs a dot", "*.y", {}},
        {"stars on both sides", "*.y.*", {"x.y.z"}},
        {"a wildcard that matches nothing", "q*", {}},
        {"a directory's own name gives its entry", "sub", {"sub"}},
        {"a file's own name gives its entry", "a.txt", {"a.txt"}},
    };
    for (const auto& c : cases)
        expectMatches(tree, c);
}

TEST(FindEntry, FiltersAnEntryNamedExactly) {
    TempTree tree;
    tree.mkdir("sub");
    FindHandle handle = nullptr;
    // The archive mask rejects the only entry, so the search runs out, the handle is closed and
    // set to null, and "" comes back.
    EXPECT_EQ(findEntry(gbkPath(tree, "sub"), kAttrArchive, false, handle), "");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(findEntry(gbkPath(tree, "sub"), kAttrDirectory, false, handle), "sub");
    EXPECT_NE(handle, nullptr);
    // "" continues the search that the directory mask started. With nothing left, the search ends
    // and the handle is released.
    EXPECT_EQ(findEntry("", kAttrDirectory, false, handle), "");
    EXPECT_EQ(handle, nullptr);
}

TEST(FindEntry, EmptyDirectoryGivesDotAndDotDotThenNothing) {
    TempTree tree;
    tree.mkdir("Empty");
    FindHandle handle = nullptr;
    std::vector<std::string> names;
    names.push_back(findEntry(gbkPath(tree, "Empty") + "/*.*", kAttrWalkMask, false, handle));
    names.push_back(findEntry("", kAttrWalkMask, false, handle));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(findEntry("", kAttrWalkMask, false, handle), "");
    EXPECT_EQ(handle, nullptr);
    // A null handle makes findEntry return "" at once, so asking again after the end is harmless,
    // and so is closeFind on null.
    EXPECT_EQ(findEntry("", kAttrWalkMask, false, handle), "");  // stays ended
    EXPECT_EQ(handle, nullptr);
    closeFind(handle);
}

TEST(FindEntry, SearchesThatCannotStartLeaveTheHandleNone) {
    TempTree tree;
    tree.write("notes.doc", "x");
    // Each of these fails to start: a file used as a folder, a missing folder, an empty pattern
    // with no search open, and a trailing separator.
    const char* patterns[] = {"notes.doc/*.*", "missing/*.*", "", "*.*/"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        FindHandle handle = nullptr;
        // The empty pattern is passed on unchanged, because "" means continue, not a path under
        // the root.
        const std::string full = *pattern ? gbkPath(tree) + "/" + pattern : "";
        EXPECT_EQ(findEntry(full, kAttrWalkMask, false, handle), "");
        EXPECT_EQ(handle, nullptr);
    }
}

TEST(FindEntry, NestedEnumerationsKeepTheirOwnPlace) {
    TempTree tree;
    for (const char* name : {"a/1.txt", "a/2.txt", "b/3.txt", "c/4.txt", "c/5.txt", "c/6.txt"})
        tree.write(name, "x");
    std::vector<std::string> seen;
    FindHandle outer = nullptr;
    for (std::string dir = findEntry(gbkPath(tree) + "/*.*", kAttrWalkMask, false, outer); !dir.empty();
         dir = findEntry("", kAttrWalkMask, false, outer)) {
        if (dir == "." || dir == "..") continue;
        FindHandle inner = nullptr;
        for (std::string file = findEntry(gbkPath(tree, dir) + "/*.txt", kAttrWalkMask, false, inner); !file.empty();
             file = findEntry("", kAttrWalkMask, false, inner))
            seen.push_back(dir + "/" + file);
        // Each inner search must end and release its handle before the outer search is asked for
        // its next entry.
        EXPECT_EQ(inner, nullptr);
    }
    EXPECT_EQ(outer, nullptr);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a/1.txt", "a/2.txt", "b/3.txt", "c/4.txt", "c/5.txt", "c/6.txt"}));
}

TEST(FindEntry, ANewPatternAbandonsTheOldSearch) {
    TempTree tree;
    tree.write("one/a.txt", "x");
    tree.write("two/b.txt", "x");
    FindHandle handle = nullptr;
    EXPECT_EQ(findEntry(gbkPath(tree, "one") + "/*.txt", kAttrWalkMask, false, handle), "a.txt");
    // The new pattern first closes the search on "one", so only "b.txt" is left to give.
    EXPECT_EQ(findEntry(gbkPath(tree, "two") + "/*.txt", kAttrWalkMask, false, handle), "b.txt");
    EXPECT_EQ(findEntry("", kAttrWalkMask, false, handle), "");
    EXPECT_EQ(handle, nullptr);
    // Left before its end: closeFind releases it (the sanitizer build would report a leak).
    EXPECT_EQ(findEntry(gbkPath(tree, "one") + "/*.txt", kAttrWalkMask, false, handle), "a.txt");
    closeFind(handle);
}

struct ReadCase {
    const char* name;
    std::string path;  // under the tree's root
    std::string want;
};

TEST(ReadWholeFile, GivesRegularFilesOnly) {
    TempTree tree;
    tree.write("empty.txt", "");
    tree.write("bom.txt", "\xEF\xBB\xBF");
    tree.write("nuls.bin", std::string("a\0b\0\0", 5));
    tree.write("怪物.txt", gbk("1/100 祝福油\r\n"));
    tree.mkdir("dir");
    const ReadCase cases[] = {
        {"a missing file", "missing.txt", ""},
        {"an empty file", "empty.txt", ""},
        {"a directory", "dir", ""},
        {"EF BB BF exactly", "bom.txt", "\xEF\xBB\xBF"},
        {"00 bytes stay", "nuls.bin", std::string("a\0b\0\0", 5)},
        {"a GBK name", gbk("怪物.txt"), gbk("1/100 祝福油\r\n")},
        {"a file with a trailing separator", "bom.txt/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are compared as hex, so a failure shows which byte differs, including 00 bytes
        // and the EF BB BF prefix, which are kept as they are.
        EXPECT_EQ(hexBytes(readWholeFile(gbkPath(tree) + "/" + c.path)), hexBytes(c.want));
    }
    // An empty path reads as "", the same as a missing file.
    EXPECT_EQ(readWholeFile(""), "");
}

}  // namespace
