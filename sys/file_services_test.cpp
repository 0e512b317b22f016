#include "sys/file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// The tree's root as a GBK path, with `relative` (UTF-8) appended after a separator when given.
std::string gbkPath(const TempTree& tree, std::string_view relative = "") {
    return gbk(tree.root()) + (relative.empty() ? "" : "/" + gbk(relative));
}

// Every name an enumeration returns, sorted, since the file system chooses the order.
std::vector<std::string> enumerate(std::string_view pattern, int mask, bool filesOnly) {
    FindHandle handle = nullptr;
    std::vector<std::string> names;
    for (std::string name = findEntry(pattern, mask, filesOnly, handle); !name.empty();
         name = findEntry("", mask, filesOnly, handle)) {
        names.push_back(name);
        EXPECT_NE(handle, nullptr);
    }
    EXPECT_EQ(handle, nullptr);
    std::sort(names.begin(), names.end());
    return names;
}

void makeSymlink(const TempTree& tree, const char* target, std::string_view name) {
    ASSERT_EQ(symlink(target, tree.path(name).c_str()), 0);
}

void makeFifo(const TempTree& tree, std::string_view name) {
    ASSERT_EQ(mkfifo(tree.path(name).c_str(), 0644), 0);
}

struct ExistsCase {
    const char* name;
    std::string path;  // GBK, appended to the tree's root after "/" unless `absolute`
    bool absolute;
    bool want;
};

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
        {"a question mark is never zero characters", "plain?.txt", false, false},
        {"a star in a directory component is no wildcard", "s*b/inner.txt", false, false},
        {"a star finds . in an empty directory", "Empty/*", false, true},
        {"a file taken for a directory", "plain.txt/x", false, false},
        {"bytes that are no GBK name", "plain.txt\xFF", false, false},
        {"a 00 byte ends nothing", std::string("plain.txt\0.bak", 14), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExists(c.absolute ? c.path : gbkPath(tree) + "/" + c.path), c.want);
    }
}

TEST(FileExists, ResolvesRelativePathsAgainstTheCurrentDirectory) {
    TempTree tree;
    tree.write("plain.txt", "abc");
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(tree.root().c_str()), 0);
    EXPECT_TRUE(fileExists("plain.txt"));
    EXPECT_TRUE(fileExists("*.txt"));
    EXPECT_EQ(readWholeFile("plain.txt"), "abc");
    EXPECT_EQ(enumerate("*.txt", kAttrWalkMask, false), std::vector<std::string>{"plain.txt"});
    ASSERT_EQ(chdir(previous), 0);
}

struct PatternCase {
    const char* name;
    std::string pattern;  // GBK last component
    std::vector<std::string> want;
};

TEST(FindEntry, MatchesTheLastComponent) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "readme", "怪物.txt", "x.y.z", "Upper.TXT"})
        tree.write(name, "x");
    tree.mkdir("sub");
    const std::string monster = gbk("怪物.txt");
    const PatternCase cases[] = {
        {"*.* takes names without a dot too",
         "*.*",
         {".", "..", "Upper.TXT", "a.txt", "b.txt", "readme", "sub", monster, "x.y.z"}},
        {"* takes every name", "*", {".", "..", "Upper.TXT", "a.txt", "b.txt", "readme", "sub", monster, "x.y.z"}},
        {"an extension", "*.txt", {"a.txt", "b.txt", monster}},
        {"names are case-sensitive", "*.TXT", {"Upper.TXT"}},
        {"? is one byte of ASCII", "?.txt", {"a.txt", "b.txt"}},
        {"? is one whole GBK character", "??.txt", {monster}},
        {"? is never one byte of a GBK character", "????.txt", {}},
        {"a star after a GBK character", gbk("怪") + "*", {monster}},
        {"a final .* also matches no dot", "readme.*", {"readme"}},
        {"a final .* matches the rest", "x.*", {"x.y.z"}},
        {"a dot inside needs a dot", "*.y", {}},
        {"stars on both sides", "*.y.*", {"x.y.z"}},
        {"a wildcard that matches nothing", "q*", {}},
        {"a directory's own name gives its entry", "sub", {"sub"}},
        {"a file's own name gives its entry", "a.txt", {"a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(enumerate(gbkPath(tree) + "/" + c.pattern, kAttrWalkMask, false), want);
    }
}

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
    ASSERT_EQ(chmod(tree.path("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(tree.path("rodir").c_str(), 0555), 0);
    makeSymlink(tree, "plain.txt", "filelink");
    makeSymlink(tree, "sub", "dirlink");
    makeSymlink(tree, "nowhere", "dangling");
    makeFifo(tree, "fifo");

    const std::vector<std::string> nonDirectories = {".hidden.txt", "dangling",  "dirlink", "fifo",
                                                     "filelink",    "plain.txt", "ro.txt"};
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
        EXPECT_EQ(enumerate(gbkPath(tree) + "/*.*", c.mask, c.filesOnly), c.want);
    }
}

TEST(FindEntry, FiltersAnEntryNamedExactly) {
    TempTree tree;
    tree.mkdir("sub");
    FindHandle handle = nullptr;
    EXPECT_EQ(findEntry(gbkPath(tree, "sub"), kAttrArchive, false, handle), "");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(findEntry(gbkPath(tree, "sub"), kAttrDirectory, false, handle), "sub");
    EXPECT_NE(handle, nullptr);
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
    EXPECT_EQ(findEntry("", kAttrWalkMask, false, handle), "");  // stays ended
    EXPECT_EQ(handle, nullptr);
    closeFind(handle);
}

TEST(FindEntry, SearchesThatCannotStartLeaveTheHandleNone) {
    TempTree tree;
    tree.write("notes.doc", "x");
    const char* patterns[] = {"notes.doc/*.*", "missing/*.*", "", "*.*/"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        FindHandle handle = nullptr;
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
    EXPECT_EQ(findEntry(gbkPath(tree, "two") + "/*.txt", kAttrWalkMask, false, handle), "b.txt");
    EXPECT_EQ(findEntry("", kAttrWalkMask, false, handle), "");
    EXPECT_EQ(handle, nullptr);
    // Left before its end: closeFind releases it (the sanitizer build would report a leak).
    EXPECT_EQ(findEntry(gbkPath(tree, "one") + "/*.txt", kAttrWalkMask, false, handle), "a.txt");
    closeFind(handle);
}

TEST(FindEntry, NamesThatDoNotConvertComeBackWithFFAndOpenNothing) {
    TempTree tree;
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
    EXPECT_EQ(readWholeFile(dir + gbk("怪物.txt")), "1/100 祝福油\r\n");  // UTF-8 content, read as it is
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
    makeFifo(tree, "fifo");
    makeSymlink(tree, "bom.txt", "link");
    makeSymlink(tree, "nowhere", "dangling");
    const ReadCase cases[] = {
        {"a missing file", "missing.txt", ""},
        {"an empty file", "empty.txt", ""},
        {"a directory", "dir", ""},
        {"a FIFO without a writer, at once", "fifo", ""},
        {"EF BB BF exactly", "bom.txt", "\xEF\xBB\xBF"},
        {"00 bytes stay", "nuls.bin", std::string("a\0b\0\0", 5)},
        {"a GBK name", gbk("怪物.txt"), gbk("1/100 祝福油\r\n")},
        {"a file with a trailing separator", "bom.txt/", ""},
        {"a link to a regular file reads its target", "link", "\xEF\xBB\xBF"},
        {"a dangling link", "dangling", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexBytes(readWholeFile(gbkPath(tree) + "/" + c.path)), hexBytes(c.want));
    }
    EXPECT_EQ(readWholeFile(""), "");
}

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

int pumpCalls = 0;
void countingPump() {
    ++pumpCalls;
}

TEST(PumpEvents, CallsTheInstalledPumpOnly) {
    pumpCalls = 0;
    pumpEvents();
    EXPECT_EQ(pumpCalls, 0);
    setEventPump(countingPump);
    pumpEvents();
    pumpEvents();
    EXPECT_EQ(pumpCalls, 2);
    setEventPump(nullptr);
    pumpEvents();
    EXPECT_EQ(pumpCalls, 2);
}

}  // namespace
