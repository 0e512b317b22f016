/*
 * Tests what only Windows adds to the file services: case-insensitive names, backslash paths, "?"
 * matching a whole GBK character, filtering by the attribute word that FindFirstFileW reports,
 * names that GBK cannot hold, reparse points left out of the walk, and the sharing mode of
 * readWholeFile. The tests share gbkPath, enumerate and the case helpers with the platform-neutral
 * tests.
 */
#include "sys/file_services.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/file_services_test_support.h"
#include "sys/win32_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

// Windows only: the platform's own pattern rules, the attribute word, sharing modes and reparse points.
namespace {

// The walk builds paths with "\"; the tests elsewhere with "/", which Windows takes as well.
std::string windowsPath(const TempTree& tree, std::string_view relative) {
    std::string path = gbkPath(tree, relative);
    // Every "/" that gbkPath inserts becomes "\", so these cases use the separator the walk itself
    // builds.
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(FileExists, FollowsWindowsPatternRules) {
    TempTree tree;
    tree.write("Data/notes.doc", "x");
    tree.write("plain.txt", "x");
    // The paths with a trailing backslash, "C:\" among them, fail because startSearch refuses a
    // pattern ending in a separator before FindFirstFileW is called.
    const ExistsCase cases[] = {
        {"names are case-insensitive", "PLAIN.TXT", false, true},
        {"a directory with a trailing backslash", windowsPath(tree, "Data") + "\\", true, false},
        {"a directory with backslashes", windowsPath(tree, "Data"), true, true},
        {"a file with backslashes", windowsPath(tree, "Data/notes.doc"), true, true},
        {"a star with backslashes", windowsPath(tree, "Da*"), true, true},
        {"a drive root with its backslash", "C:\\", true, false},
    };
    for (const auto& c : cases)
        expectExists(tree, c);
}

TEST(FindEntry, MatchesTheLastComponentAsWindowsNamesAre) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "怪物.txt", "Upper.TXT"})
        tree.write(name, "x");
    const std::string monster = gbk("怪物.txt");
    const PatternCase cases[] = {
        {"an extension, in any case", "*.txt", {"a.txt", "b.txt", "Upper.TXT", monster}},
        {"upper case finds lower case", "*.TXT", {"a.txt", "b.txt", "Upper.TXT", monster}},
        {"? is one character of ASCII", "?.txt", {"a.txt", "b.txt"}},
        {"? is one whole GBK character", gbk("怪?.txt"), {monster}},
    };
    for (const auto& c : cases)
        expectMatches(tree, c);
}

struct FilterCase {
    const char* name;
    int mask;
    bool filesOnly;
    std::vector<std::string> want;
};

TEST(FindEntry, FiltersByTheAttributeWordTheFileSystemReports) {
    TempTree tree;
    for (const char* name : {"plain.txt", "ro.txt", "hidden.txt", "system.txt"})
        tree.write(name, "x");
    tree.mkdir("sub");
    tree.mkdir("hdir");
    setAttributes(tree, "ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    setAttributes(tree, "hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    setAttributes(tree, "system.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    // The hidden folder is given only the hidden bit, so the hidden filter finds both a file and a
    // folder.
    setAttributes(tree, "hdir", FILE_ATTRIBUTE_HIDDEN);

    const FilterCase cases[] = {
        {"the walk's mask: every directory and file",
         kAttrWalkMask,
         false,
         {".", "..", "hdir", "hidden.txt", "plain.txt", "ro.txt", "sub", "system.txt"}},
        {"read-only", kAttrReadOnly, false, {"ro.txt"}},
        {"hidden: files and directories", kAttrHidden, false, {"hdir", "hidden.txt"}},
        {"system", kAttrSystem, false, {"system.txt"}},
        {"directory", kAttrDirectory, false, {".", "..", "hdir", "sub"}},
        {"files only ignores the mask", kAttrDirectory, true, {"hidden.txt", "plain.txt", "ro.txt", "system.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enumerate(gbkPath(tree) + "/*.*", c.mask, c.filesOnly), c.want);
    }
    setAttributes(tree, "ro.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST(FindEntry, NamesGbkCannotHoldComeBackWithFFAndOpenNothing) {
    TempTree tree;
    tree.write("怪物😀.txt", "emoji");
    tree.write("怪物.txt", "1/100 祝福油\r\n");
    const std::string dir = gbkPath(tree) + "/";
    // The expected name has the byte FF where the emoji was, since GBK cannot hold the emoji.
    const std::string emoji = gbk("怪物") + "\xFF.txt";
    EXPECT_EQ(enumerate(dir + "*.txt", kAttrWalkMask, false), (std::vector<std::string>{gbk("怪物.txt"), emoji}));
    // The name that comes back opens nothing, so a GBK caller cannot reach the emoji file through
    // it.
    EXPECT_FALSE(fileExists(dir + emoji));
    EXPECT_EQ(readWholeFile(dir + emoji), "");
    // "?" stands for one character of the pattern, so it can never reach the emoji's file by accident.
    EXPECT_EQ(readWholeFile(dir + gbk("怪物?.txt")), "");
}

TEST(FindEntry, ReparsePointsAreNeverReturnedToTheWalk) {
    TempTree tree;
    tree.write("real/a.txt", "x");
    // Creating a symbolic link can need a privilege or developer mode, so the test is skipped when
    // no link can be made.
    if (!CreateSymbolicLinkW(wide(tree.path("link")).c_str(), wide(tree.path("real")).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this system makes no symbolic link here";
    // attributesOf reports the link with only its reparse bit, and the walk's mask then leaves it
    // out: only "real" is listed, not "link".
    EXPECT_EQ(enumerate(gbkPath(tree) + "/*.*", kAttrWalkMask, false), (std::vector<std::string>{".", "..", "real"}));
    // RemoveDirectoryW on a directory link removes the link itself and leaves the target folder
    // alone.
    RemoveDirectoryW(wide(tree.path("link")).c_str());
}

// The bytes read are all of one version: nobody writes the file while it is read.
TEST(ReadWholeFile, LetsOthersReadButNotWrite) {
    TempTree tree;
    tree.write("a.txt", "abc");
    const std::wstring path = wide(tree.path("a.txt"));
    const struct {
        const char* name;
        DWORD access;
        DWORD share;
        std::string want;
    } cases[] = {
        {"held open for reading by another", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, "abc"},
        {"held open for writing by another", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, ""},
        {"held exclusively by another", GENERIC_READ, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another handle holds the file with the case's access and sharing. readWholeFile gets
        // "abc" only while that handle has read access alone; a writer, or exclusive use, makes it
        // read "".
        const HANDLE other = CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        EXPECT_EQ(readWholeFile(gbkPath(tree, "a.txt")), c.want);
        // The handle is closed before the next case, or the exclusive open in the last case would
        // fail against the handle still held.
        CloseHandle(other);
    }
}

}  // namespace
