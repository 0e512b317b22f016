/*
 * Windows-specific tests for the tree functions, checking their results against what raw Win32
 * calls do to the same files. Most tests make a TempTree, open its root with openTreeRoot, and act
 * on entries by SystemName. Between a read and a replace, they use direct file calls to play
 * another process, then compare the returned TreeError, the bytes and the folder listing with what
 * should be left on disk. Local helpers make symbolic links and junctions, turn wide names into
 * SystemName bytes and read a DACL as SDDL text. Tests skip themselves where the system cannot
 * make the feature they need.
 */
#include "sys/tree.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "sys/state_directory.h"
#include "testsupport/gbk.h"
#include "testsupport/names_in.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"
#include "testsupport/win32_files.h"

// Windows only: reparse points, the stamp of file ID, times and attribute word, access lists, streams,
// folders held against renaming, and names that no path text could reach.
namespace {

// Fails the calling test through EXPECT_TRUE, not ASSERT, when the root cannot be opened, so
// callers still get back a closed TreeDirectory.
TreeDirectory openRoot(const TempTree& tree) {
    TreeError error = TreeError::none;
    TreeDirectory root = openTreeRoot(gbk(tree.root()), error);
    EXPECT_TRUE(root.isOpen());
    return root;
}

SystemName nameOf(std::wstring_view name) {
    // Passes the raw UTF-16 bytes with their length, so embedded nulls survive: L"nul.txt" gives
    // 14 bytes, and the 6-character L"a\0.txt" gives 12.
    return SystemName(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
}

bool isReparsePoint(const std::wstring& path) {
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the reparse bit is
    // tested, or a missing path would count as a link.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A symbolic link, or false where the system makes none (Wine's CreateSymbolicLinkW says yes and does nothing).
bool makeSymbolicLink(const std::wstring& link, const std::wstring& target, bool directory) {
    // The unprivileged flag lets developer-mode systems make links without elevation; only the
    // directory flag differs between file and folder links.
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Success counts only if the new name really carries a reparse point, since the call can
    // report success without making one.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && isReparsePoint(link);
}

// A junction as mklink /J makes one: an empty folder given a mount-point reparse point.
bool makeJunction(const std::wstring& junction, const std::wstring& target) {
    // mklink /J builds the junction on a real empty folder, so the folder is made first and the
    // reparse point is set on it.
    if (!CreateDirectoryW(junction.c_str(), nullptr)) return false;
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens the folder itself rather than whatever it might point to.
    const HANDLE folder = CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + target;
    const auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    // Reparse buffer layout: 4-byte tag, six WORDs of header, then the path text. The extra 4
    // bytes are the substitute name's null terminator plus an empty print name's terminator. Zero
    // filling supplies both.
    std::vector<char> buffer(16 + bytes + 4, '\0');
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD header[6] = {static_cast<WORD>(8 + bytes + 4), 0, 0, bytes, static_cast<WORD>(bytes + 2), 0};
    std::memcpy(buffer.data(), &tag, 4);
    std::memcpy(buffer.data() + 4, header, sizeof header);
    std::memcpy(buffer.data() + 16, substitute.data(), bytes);
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    // An empty folder left behind would be listed as a plain folder, so it is removed when the
    // reparse point was not set.
    if (!made) RemoveDirectoryW(junction.c_str());
    return made && isReparsePoint(junction);
}

TEST(TreeWin32, NeverFollowsAReparsePoint) {
    TempTree tree;
    TempTree outside;
    outside.write("secret.txt", "secret");
    outside.mkdir("dir");
    const bool fileLink = makeSymbolicLink(wide(tree.path("link.txt")), wide(outside.path("secret.txt")), false);
    const bool folderLink = makeSymbolicLink(wide(tree.path("dirlink")), wide(outside.path("dir")), true);
    const bool junction = makeJunction(wide(tree.path("junction")), wide(outside.path("dir")));
    // Skips only when no kind of link could be made; each later check runs just for the links that
    // exist.
    if (!fileLink && !folderLink && !junction)
        GTEST_SKIP() << "this system makes neither symbolic links nor junctions (Wine has no reparse points)";
    const TreeDirectory root = openRoot(tree);

    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    ASSERT_TRUE(listDirectory(root, entries, error));
    for (const TreeEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        // Every entry in the tree is one of the links just made, so each must be listed as a link
        // and never as the file or folder behind it.
        EXPECT_EQ(entry.kind, EntryKind::link);
    }
    if (fileLink) {
        TreeFile file;
        std::string bytes = "kept";
        EXPECT_FALSE(readTreeFile(root, systemNameOf("link.txt"), file, bytes, error));
        EXPECT_EQ(error, TreeError::link);
        // A refused read leaves the caller's buffer as it was.
        EXPECT_EQ(bytes, "kept");
        // A link to a file is not reported as linking to a directory, while the folder link and
        // the junction below are.
        EXPECT_FALSE(linksToDirectory(root, systemNameOf("link.txt")));
    }
    for (const char* folder : {"dirlink", "junction"}) {
        // "dirlink" starts with 'd' and picks folderLink; "junction" picks junction. A link that
        // was not made is not tested.
        if (!(folder[0] == 'd' ? folderLink : junction)) continue;
        SCOPED_TRACE(folder);
        EXPECT_FALSE(openSubdirectory(root, systemNameOf(folder), error).isOpen());
        EXPECT_EQ(error, TreeError::link);
        EXPECT_TRUE(linksToDirectory(root, systemNameOf(folder)));
    }

    // Read, then swapped for a link before the replace: the link stays and its target is untouched.
    tree.write("a.txt", "old");
    TreeFile file;
    std::string bytes;
    ASSERT_TRUE(readTreeFile(root, systemNameOf("a.txt"), file, bytes, error));
    ASSERT_TRUE(DeleteFileW(wide(tree.path("a.txt")).c_str()));
    // Returns rather than skips: the link checks above have already run and passed.
    if (!makeSymbolicLink(wide(tree.path("a.txt")), wide(outside.path("secret.txt")), false)) return;
    // The replace must notice the name no longer holds the file that was read, and must write
    // neither through the link nor over it.
    EXPECT_FALSE(replaceTreeFile(root, systemNameOf("a.txt"), file, "new", error));
    EXPECT_EQ(error, TreeError::changed);
    EXPECT_EQ(outside.read("secret.txt"), "secret");
    EXPECT_TRUE(isReparsePoint(wide(tree.path("a.txt"))));
}

// Whatever another process does to the file between its read and its replacement, the file stays theirs.
TEST(TreeWin32, AFileChangedAfterItsReadIsNeverReplaced) {
    // Each case has its own TempTree, so the path is rebuilt from the tree it is given.
    const auto at = [](const TempTree& tree) { return wide(tree.path("a.txt")); };
    const auto laterTime = [&](const TempTree& tree) {
        // No sharing of delete, and write access only to attributes: enough to set times without
        // touching the bytes.
        const HANDLE file = CreateFileW(at(tree).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME written{};
        GetFileTime(file, nullptr, nullptr, &written);
        // FILETIME is two 32-bit halves of a 100 ns count, joined into one 64-bit value so the
        // addition carries across the halves.
        ULARGE_INTEGER ticks{{written.dwLowDateTime, written.dwHighDateTime}};
        ticks.QuadPart += 10000000;  // one second on
        written = {ticks.LowPart, ticks.HighPart};
        SetFileTime(file, nullptr, nullptr, &written);
        CloseHandle(file);
    };
    const struct {
        const char* name;
        std::function<void(const TempTree&)> change;
        TreeError error;
        std::string left;  // what the name holds afterwards
    } cases[] = {
        {"lines appended", [](const TempTree& t) { t.write("a.txt", "old and more"); }, TreeError::changed,
         "old and more"},
        {"rewritten to the same size",
         [&](const TempTree& t) {
             // "OLD" has the same size as "old"; moving the write time on guarantees a timestamp
             // difference even where the rewrite lands in the same clock tick.
             t.write("a.txt", "OLD");
             laterTime(t);
         },
         TreeError::changed, "OLD"},
        {"swapped for another file of the same bytes",
         [&](const TempTree& t) {
             // Same bytes and same name, but a different file: only the file's identity tells it
             // apart from the one that was read.
             t.write("b.txt", "old");
             ASSERT_TRUE(MoveFileExW(wide(t.path("b.txt")).c_str(), at(t).c_str(), MOVEFILE_REPLACE_EXISTING));
         },
         TreeError::changed, "old"},
        {"made hidden", [&](const TempTree& t) { setAttributes(t, "a.txt", FILE_ATTRIBUTE_HIDDEN); },
         TreeError::changed, "old"},
        {"made read-only", [&](const TempTree& t) { setAttributes(t, "a.txt", FILE_ATTRIBUTE_READONLY); },
         TreeError::readOnly, "old"},
        {"removed", [&](const TempTree& t) { ASSERT_TRUE(DeleteFileW(at(t).c_str())); }, TreeError::changed,
         "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("a.txt", "old");
        const TreeDirectory root = openRoot(tree);
        TreeFile file;
        std::string bytes;
        TreeError error = TreeError::none;
        ASSERT_TRUE(readTreeFile(root, systemNameOf("a.txt"), file, bytes, error));
        c.change(tree);
        EXPECT_FALSE(replaceTreeFile(root, systemNameOf("a.txt"), file, "new", error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(tree.read("a.txt"), c.left);
        // Besides the content, no temporary or backup file may be left beside a.txt.
        EXPECT_EQ(namesIn(tree.root()),
                  c.left == "<missing>" ? std::vector<std::string>{} : std::vector<std::string>{"a.txt"});
        // Clears attributes a case set, such as read-only, before the tree goes out of scope; on a
        // removed file the call simply fails.
        SetFileAttributesW(at(tree).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The bytes read are all of one version: a file that another process may write, or holds for itself, is not read,
// and stays as it was.
TEST(TreeWin32, OnlyAFileNobodyElseWritesIsRead) {
    const struct {
        const char* name;
        DWORD access;
        DWORD share;
        bool read;
    } cases[] = {
        {"held open for reading by another", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"held open for writing by another", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"held exclusively by another", GENERIC_READ, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("a.txt", "abc");
        const HANDLE other =
            CreateFileW(wide(tree.path("a.txt")).c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        const TreeDirectory root = openRoot(tree);
        TreeFile file;
        std::string bytes = "before";
        TreeError error = TreeError::none;
        // A refused read must leave the caller's buffer untouched.
        EXPECT_EQ(readTreeFile(root, systemNameOf("a.txt"), file, bytes, error), c.read);
        EXPECT_EQ(bytes, c.read ? "abc" : "before");
        // The other handle is closed first: while a handle that shares nothing is open, tree.read
        // could not open the file.
        CloseHandle(other);
        EXPECT_EQ(tree.read("a.txt"), "abc");
        EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"a.txt"});
    }
}

TEST(TreeWin32, AReadOnlyFileIsRefusedBeforeAnythingIsWritten) {
    TempTree tree;
    tree.write("ro.txt", "old");
    // The archive bit is set with read-only so the file's attribute word has more than the
    // read-only bit.
    setAttributes(tree, "ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    const TreeDirectory root = openRoot(tree);
    TreeFile file;
    std::string bytes;
    TreeError error = TreeError::none;
    ASSERT_TRUE(readTreeFile(root, systemNameOf("ro.txt"), file, bytes, error));
    // checkReplaceable reports the refusal before any replace is tried, and replaceTreeFile
    // reports the same error.
    EXPECT_EQ(checkReplaceable(root, systemNameOf("ro.txt"), file), TreeError::readOnly);
    EXPECT_FALSE(replaceTreeFile(root, systemNameOf("ro.txt"), file, "new", error));
    EXPECT_EQ(error, TreeError::readOnly);
    EXPECT_EQ(tree.read("ro.txt"), "old");
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{"ro.txt"});
    // Read-only is cleared so the file can be deleted with the tree.
    setAttributes(tree, "ro.txt", FILE_ATTRIBUTE_NORMAL);
}

std::wstring daclText(const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return L"<none>";
    LPWSTR text = nullptr;
    std::wstring out = L"<none>";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        out = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return out;
}

// Reads `name` of the tree and puts "new" in its place.
void replaceOnce(const TempTree& tree, const char* name) {
    const TreeDirectory root = openRoot(tree);
    TreeFile file;
    std::string bytes;
    TreeError error = TreeError::none;
    // ASSERT inside a void helper only ends this helper; the calling test goes on, but the failure
    // is still recorded.
    ASSERT_TRUE(readTreeFile(root, systemNameOf(name), file, bytes, error));
    ASSERT_TRUE(replaceTreeFile(root, systemNameOf(name), file, "new", error)) << static_cast<int>(error);
    EXPECT_EQ(tree.read(name), "new");
    // The replace may use no file beside `name` that is still there afterwards.
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{name});
}

TEST(TreeWin32, AReplaceKeepsTheAttributeWord) {
    // 0 stands for no attributes at all. The other entries mix hidden, system, not-content-indexed
    // and archive to show the whole word is carried over, not just one bit.
    const DWORD kinds[] = {0, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE};
    for (const DWORD attributes : kinds) {
        SCOPED_TRACE(attributes);
        TempTree tree;
        tree.write("a.txt", "old");
        // SetFileAttributesW takes FILE_ATTRIBUTE_NORMAL, not 0, to mean no attributes.
        setAttributes(tree, "a.txt", attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
        // For kind 0, the system may report FILE_ATTRIBUTE_NORMAL alone; masking it gives 0, so
        // the expected word after the replace is just FILE_ATTRIBUTE_ARCHIVE.
        const DWORD held = attributesOf(tree, "a.txt") & ~FILE_ATTRIBUTE_NORMAL;  // what this system keeps of them
        replaceOnce(tree, "a.txt");
        // Archive as on any file that was written: a backup takes it again.
        EXPECT_EQ(attributesOf(tree, "a.txt"), held | FILE_ATTRIBUTE_ARCHIVE);
    }
}

// What Explorer's own replace keeps, a replace here keeps too: the access list written on the file itself
// (not only what it inherits from the folder) and its creation time.
TEST(TreeWin32, AReplaceKeepsTheAccessListAndTheCreationTime) {
    TempTree tree;
    tree.write("a.txt", "old");
    const std::wstring path = wide(tree.path("a.txt"));
    // Only the owner's full control and everyone's reading, not what the folder would give.
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1,
                                                                     &wanted, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    // Takes the DACL out of the parsed descriptor. acl points into `wanted`, so `wanted` is freed
    // only after it has been applied.
    GetSecurityDescriptorDacl(wanted, &present, &acl, &defaulted);
    // PROTECTED_DACL_SECURITY_INFORMATION cuts off inheritance from the folder. The file's list
    // therefore starts with "D:P", which the skip check below looks for.
    SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                          nullptr);
    LocalFree(wanted);
    const std::wstring aclBefore = daclText(path);
    // A creation time of its own, half a day before the temporary file's.
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
    FILETIME created = before.ftCreationTime;
    // Taking 100 from the high word moves the time back by 100 × 2^32 ticks of 100 ns, about
    // 42,950 seconds or some 11.9 hours.
    created.dwHighDateTime -= 100;
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, &created, nullptr, nullptr);
    CloseHandle(file);
    // Read again to see whether the system kept the time that was set.
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
    // Wine takes both calls and keeps neither.
    if (aclBefore.rfind(L"D:P", 0) != 0 || CompareFileTime(&before.ftCreationTime, &created) != 0)
        GTEST_SKIP() << "this system keeps no access list or no creation time of a file's own";

    replaceOnce(tree, "a.txt");
    // The DACL text must match exactly, protected flag included, so no inherited entries from the
    // folder appear in place of the file's own.
    EXPECT_EQ(daclText(path), aclBefore);
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(CompareFileTime(&after.ftCreationTime, &created), 0);
}

TEST(TreeWin32, AReplaceKeepsAlternateStreams) {
    TempTree tree;
    tree.write("a.txt", "old");
    // The ":note" suffix names an alternate data stream of a.txt, written here with four bytes.
    const HANDLE stream = CreateFileW((wide(tree.path("a.txt")) + L":note").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(stream, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(stream, "kept", 4, &written, nullptr);
    CloseHandle(stream);
    // Wine takes the colon as part of a name: a file "a.txt:note" beside a.txt.
    if (namesIn(tree.root()).size() != 1) GTEST_SKIP() << "this system keeps no alternate data streams (Wine)";

    replaceOnce(tree, "a.txt");
    // The stream must still be attached to the file under its name after the replace.
    EXPECT_EQ(tree.read("a.txt:note"), "kept");
}

// The walk holds every folder on its way: none of them can be renamed away and replaced meanwhile.
TEST(TreeWin32, AHeldFolderCannotBeRenamedOrRemoved) {
    TempTree tree;
    tree.write("sub/deeper/a.txt", "x");
    const std::wstring sub = wide(tree.path("sub"));
    const std::wstring deeper = wide(tree.path("sub/deeper"));
    {
        const TreeDirectory root = openRoot(tree);
        TreeError error = TreeError::none;
        // Each folder is opened through the handle of the one above it, so both handles stay held
        // for the rest of the block.
        const TreeDirectory held = openSubdirectory(root, systemNameOf("sub"), error);
        ASSERT_TRUE(held.isOpen());
        const TreeDirectory inner = openSubdirectory(held, systemNameOf("deeper"), error);
        ASSERT_TRUE(inner.isOpen());
        // With the handles open, neither folder can be moved or removed, whether it is the held
        // folder itself or one above a held folder.
        EXPECT_FALSE(MoveFileW(deeper.c_str(), (sub + L"\\moved").c_str()));
        EXPECT_FALSE(RemoveDirectoryW(deeper.c_str()));
        EXPECT_FALSE(MoveFileW(sub.c_str(), (wide(tree.root()) + L"\\moved").c_str()));
        // Still the folder that was opened.
        TreeFile file;
        std::string bytes;
        // Reading through the inner handle still finds the file that was written there, showing
        // the handle still names the same folder.
        EXPECT_TRUE(readTreeFile(inner, systemNameOf("a.txt"), file, bytes, error));
        EXPECT_EQ(bytes, "x");
    }
    // Once the block's handles are closed, the same move succeeds, so only the handles blocked it.
    EXPECT_TRUE(MoveFileW(deeper.c_str(), (sub + L"\\moved").c_str()));
}

// A name is one entry of its folder: it never reaches into a subfolder, a stream or the folder above.
TEST(TreeWin32, ANameNeverReachesBeyondItsFolder) {
    TempTree tree;
    tree.write("sub/a.txt", "inner");
    tree.write("a.txt", "outer");
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    const TreeDirectory sub = openSubdirectory(root, systemNameOf("sub"), error);
    ASSERT_TRUE(sub.isOpen());
    // Each name is a separator path, a parent step, a stream suffix, a name with an embedded null,
    // or empty. None is one plain entry of the folder.
    const std::wstring names[] = {L"sub\\a.txt",
                                  L"sub/a.txt",
                                  L"..\\a.txt",
                                  L"..",
                                  L"a.txt:x",
                                  L"a.txt::$DATA",
                                  std::wstring(L"a\0.txt", 6),
                                  L""};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // Names starting with ".." are tried from sub, where "..\a.txt" would otherwise reach the
        // root's a.txt.
        const TreeDirectory& from = name.find(L"..") == 0 ? sub : root;
        TreeFile file;
        std::string bytes = "kept";
        EXPECT_FALSE(readTreeFile(from, nameOf(name), file, bytes, error));
        // The read reports notFound for each of these names, not some other error.
        EXPECT_EQ(error, TreeError::notFound);
        EXPECT_EQ(bytes, "kept");
        EXPECT_FALSE(openSubdirectory(from, nameOf(name), error).isOpen());
        EXPECT_FALSE(makeSubdirectory(from, nameOf(name), error).isOpen());
        EXPECT_FALSE(createTreeFile(from, nameOf(name), "new", error));
        EXPECT_FALSE(writeNewFile(from, nameOf(name), "new", error));
        EXPECT_FALSE(removeEntry(from, nameOf(name), error));
    }
    EXPECT_EQ(tree.read("sub/a.txt"), "inner");
    EXPECT_EQ(tree.read("a.txt"), "outer");
    // The listing still holds only a.txt and sub, so no call created or removed any entry under
    // these names.
    EXPECT_EQ(namesIn(tree.root()), (std::vector<std::string>{"a.txt", "sub"}));
}

// A record's folder goes with everything in it.
TEST(TreeWin32, RemovingAFolderTakesEverythingInIt) {
    TempTree tree;
    tree.write("run/files/a.txt", "a");
    tree.write("run/files/sub/b.txt", "b");
    tree.write("run/manifest.txt", "m");
    // A hidden file inside must not stop the removal.
    setAttributes(tree, "run/files/a.txt", FILE_ATTRIBUTE_HIDDEN);
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    EXPECT_TRUE(removeRecordFolder(root, systemNameOf("run"), error)) << static_cast<int>(error);
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{});
    // A second removal finds nothing and says so with notFound rather than success.
    EXPECT_FALSE(removeRecordFolder(root, systemNameOf("run"), error));
    EXPECT_EQ(error, TreeError::notFound);
}

TEST(TreeWin32, RemovingAJunctionNeverTouchesWhatItPointsTo) {
    TempTree tree;
    TempTree outside;
    outside.write("kept.txt", "kept");
    tree.mkdir("run");
    // The junction lies inside run and points at the whole outside tree, so following it while
    // removing run would delete kept.txt.
    if (!makeJunction(wide(tree.path("run/junction")), wide(outside.root())))
        GTEST_SKIP() << "this system makes no junction (Wine has no reparse points)";
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    EXPECT_TRUE(removeRecordFolder(root, systemNameOf("run"), error)) << static_cast<int>(error);
    EXPECT_EQ(namesIn(tree.root()), std::vector<std::string>{});
    EXPECT_EQ(outside.read("kept.txt"), "kept");
}

// The record's folders are made as needed, named as the system names them, and known again by identity.
TEST(TreeWin32, ASystemFolderIsMadeOnTheWayAndKnownByItsIdentity) {
    TempTree tree;
    const std::wstring wanted = wide(tree.root()) + L"\\state\\Velmora\\runs";
    TreeError error = TreeError::none;
    // With the second argument false, a missing folder is reported as notFound and nothing is
    // made; with true, every missing folder on the way is created.
    EXPECT_FALSE(openSystemDirectory(nameOf(wanted), false, error).isOpen());
    EXPECT_EQ(error, TreeError::notFound);
    const TreeDirectory made = openSystemDirectory(nameOf(wanted), true, error);
    ASSERT_TRUE(made.isOpen()) << static_cast<int>(error);
    const TreeDirectory again = openTreeRoot(gbk(tree.path("state/Velmora/runs")), error);
    ASSERT_TRUE(again.isOpen());
    // The folder made and the one opened again by path text must report the same identity, while
    // the tree root, a different folder, must not.
    EXPECT_EQ(directoryIdentity(made), directoryIdentity(again));
    EXPECT_NE(directoryIdentity(made), directoryIdentity(openRoot(tree)));
    // The location reported for the open folder leads back to the same folder.
    EXPECT_EQ(directoryIdentity(openSystemDirectory(directoryLocation(made), false, error)), directoryIdentity(made));
    // A run's own folder must be new; the folders below it may be there already.
    EXPECT_TRUE(makeSubdirectory(made, systemNameOf("one"), error, true).isOpen());
    EXPECT_FALSE(makeSubdirectory(made, systemNameOf("one"), error, true).isOpen());
    EXPECT_EQ(error, TreeError::changed);
    EXPECT_TRUE(makeSubdirectory(made, systemNameOf("one"), error).isOpen());
}

// Names GBK cannot hold, and names that a path text would take for a device, are reached all the same
// through their wide names; the shown name puts "?" for what GBK lacks.
TEST(TreeWin32, EveryNameOpensItsOwnFile) {
    TempTree tree;
    const struct {
        std::wstring name;
        std::string shown;
    } cases[] = {
        {L"\uD55C\uAE00.txt", "??.txt"},         // 한글
        {L"\U0001F600.txt", "?.txt"},            // 😀
        {L"nul.txt", "nul.txt"},                 // NUL to a path text
        {L"con.txt", "con.txt"},                 // CON to a path text
        {L"\u602A\u7269.txt", gbk("怪物.txt")},  // 怪物
    };
    // Removed here: the tree's own clean-up goes by path texts, which would open the console for con.txt.
    struct RemoveByWideName {
        const TempTree& tree;
        ~RemoveByWideName() {
            for (const wchar_t* name : {L"nul.txt", L"con.txt"})
                DeleteFileW((L"\\\\?\\" + wide(tree.root()) + L"\\" + name).c_str());
        }
    } removeDevices{tree};
    const TreeDirectory root = openRoot(tree);
    TreeError error = TreeError::none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Each file's content carries its shown name, so a read that reached the wrong file would
        // show it.
        ASSERT_TRUE(createTreeFile(root, nameOf(c.name), "old " + c.shown, error));
    }
    std::vector<TreeEntry> entries;
    ASSERT_TRUE(listDirectory(root, entries, error));
    // Exactly one entry per case: no name collapsed into another or spilled into an extra file.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const TreeEntry& e) { return e.systemName == nameOf(c.name); });
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ(entry->name, c.shown);
        EXPECT_EQ(entry->kind, EntryKind::file);
        TreeFile file;
        std::string bytes;
        ASSERT_TRUE(readTreeFile(root, entry->systemName, file, bytes, error));
        EXPECT_EQ(bytes, "old " + c.shown);
        EXPECT_TRUE(replaceTreeFile(root, entry->systemName, file, "new " + c.shown, error));
        ASSERT_TRUE(readTreeFile(root, entry->systemName, file, bytes, error));
        EXPECT_EQ(bytes, "new " + c.shown);
    }
    ASSERT_TRUE(listDirectory(root, entries, error));
    // After every replace, the count is unchanged: no temporary file was left behind.
    EXPECT_EQ(entries.size(), std::size(cases));
}

// The hold is on the folder, not on the text that named it.
TEST(TreeWin32, TheLockFollowsTheFolderNotItsName) {
    TempTree tree;
    tree.mkdir("Drops");
    // The second path reaches the same folder as the first through a lower-case name, backslashes
    // and a "..\DROPS" detour; for example root\drops\..\DROPS resolves to root\DROPS.
    std::string other = gbk(tree.path("drops"));  // another case, the other separator, a detour
    for (char& c : other)
        if (c == '/') c = '\\';
    other += "\\..\\DROPS";
    TreeError error = TreeError::none;
    TreeDirectory first = openTreeRoot(gbk(tree.path("Drops")), error);
    TreeDirectory second = openTreeRoot(other, error);
    ASSERT_TRUE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    // The first handle takes the lock; the second, opened by different text, must see it as busy.
    ASSERT_TRUE(lockTree(first, true, error));
    EXPECT_FALSE(lockTree(second, false, error));
    EXPECT_EQ(error, TreeError::busy);
    // Assigning an empty TreeDirectory drops the first handle, and with it its lock, which the
    // next call relies on.
    first = TreeDirectory();
    EXPECT_TRUE(lockTree(second, true, error));
}

}  // namespace

namespace {

TEST(StateDirectoryWin32, AStateFolderOthersMayWriteIsRefused) {
    TempTree state;
    const StateFolder stateFolder(state.root());
    TreeError error = TreeError::none;
    std::string refused;
    // The first call, with true, leaves the Velmora folder in the tree; the rest of the test
    // changes that folder. `refused` gives the reason if it fails.
    ASSERT_TRUE(openStateDirectory(true, error, refused).isOpen()) << refused;
    // Everyone may now write the Velmora folder, as in a shared folder.
    const std::wstring velmora = wide(state.path("Velmora"));
    PSECURITY_DESCRIPTOR wanted = nullptr;
    // OICI makes everyone's full control inherited by files and folders below, as a folder shared
    // with others would give.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;OICI;FA;;;WD)",
                                                                     SDDL_REVISION_1, &wanted, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(wanted, &present, &acl, &defaulted);
    SetNamedSecurityInfoW(const_cast<LPWSTR>(velmora.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                          nullptr);
    LocalFree(wanted);
    // If the new list does not show everyone (WD) in it, the system did not keep it, and there is
    // nothing to refuse.
    if (daclText(velmora).find(L"WD") == std::wstring::npos)
        GTEST_SKIP() << "this system (Wine) keeps no access list of a folder's own, so none can be shown to refuse";
    EXPECT_FALSE(openStateDirectory(false, error, refused).isOpen());
    EXPECT_EQ(error, TreeError::accessDenied);
    // `refused` names the folder whose access list caused the refusal, in GBK text.
    EXPECT_EQ(refused, gbk(state.root() + "\\Velmora"));
}

}  // namespace
