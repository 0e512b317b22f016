/*
 * Windows-only tests of replaceFileContents and the attribute word. Hidden and system bits must
 * survive a replacement. A read-only attribute makes the save fail with readOnly. A file another
 * handle has opened with no sharing is left untouched and reported as notWritten.
 */
#include "sys/file_io.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/file_io_test_support.h"
#include "sys/win32_test_support.h"
#include "testsupport/temp_tree.h"

// Windows only: the attribute word and sharing modes of the path services.
namespace {

TEST(ReplaceFileContents, KeepsHiddenAndSystemAttributes) {
    const DWORD kinds[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (const DWORD attributes : kinds) {
        SCOPED_TRACE(attributes);
        TempTree tree;
        tree.write("a.txt", "old");
        setAttributes(tree, "a.txt", attributes);
        ASSERT_TRUE(replaceFileContents(tree.path("a.txt"), "new"));
        EXPECT_EQ(tree.read("a.txt"), "new");
        // Only the hidden and system bits are compared, so other bits the save may set or clear do
        // not affect the result.
        EXPECT_EQ(attributesOf(tree, "a.txt") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), attributes);
        EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
    }
}

TEST(ReplaceFileContents, NeverWritesAReadOnlyFile) {
    TempTree tree;
    tree.write("a.txt", "old");
    setAttributes(tree, "a.txt", FILE_ATTRIBUTE_READONLY);
    SaveFailure failure = SaveFailure::none;
    EXPECT_FALSE(replaceFileContents(tree.path("a.txt"), "new", &failure));
    EXPECT_EQ(failure, SaveFailure::readOnly);
    EXPECT_EQ(tree.read("a.txt"), "old");
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
    // Windows refuses to delete a read-only file, so the bit is cleared before the tree is
    // removed.
    setAttributes(tree, "a.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST(ReplaceFileContents, LeavesAFileHeldExclusivelyAlone) {
    TempTree tree;
    tree.write("a.txt", "old");
    // A share mode of 0 denies every other open while this handle lives, so the save cannot open
    // or replace the file.
    const HANDLE other =
        CreateFileW(wide(tree.path("a.txt")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    SaveFailure failure = SaveFailure::none;
    EXPECT_FALSE(replaceFileContents(tree.path("a.txt"), "new", &failure));
    EXPECT_EQ(failure, SaveFailure::notWritten);
    // The handle must be closed before reading back, since the exclusive share mode would also
    // block tree.read.
    CloseHandle(other);
    EXPECT_EQ(tree.read("a.txt"), "old");
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
}

}  // namespace
