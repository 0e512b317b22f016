#include "clean/exclusion.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "clean/find.h"
#include "clean/request.h"
#include "clean/run_clean.h"
#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

TEST(GlobMatches, TakesThePathFromTheTopByCharacter) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"B", "B", true},
        {"b", "B", true},  // letters without case, as the server's own platform names them
        {"B", "BB", false},
        {"B", "a/B", false},  // from the tree's top
        {"B/", "B", true},
        {"./B", "B", true},
        {"备份*", "备份20240101", true},
        {"备份*", "备份", true},
        {"备份*", "备份1/怪物.txt", false},  // "*" stays within one step
        {"*/old", "a/OLD", true},
        {"*/old", "old", false},
        {"*/old", "a\\old", true},  // either separator
        {"*.bak", "鸡.bak", true},
        {"?.txt", "鸡.txt", true},  // "?" is one character, two bytes in GBK
        {"??.txt", "鸡.txt", false},
        // "\" as the second byte of a GBK character (5C) is no separator: 誠 is D5 5C.
        {"*/x", "誠x", false},
        {"誠*", "誠x", true},
        {"", "B", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        EXPECT_EQ(globMatches(gbk(c.pattern), gbk(c.path)), c.matches);
    }
}

TEST(ExcludeMembers, SplitsAtBarsSemicolonsAndLineBreaks) {
    EXPECT_EQ(excludeMembers(gbk(" B | 备份*；*/old\r\n;")), (std::vector<std::string>{"B", gbk("备份*"), "*/old"}));
    EXPECT_TRUE(excludeMembers("  ").empty());
}

// A backup copy inside the tree is neither read nor written: its FIFO and its unreadable file, which the walk
// would name as left alone, are never met; the result names the folder left out, once.
TEST(Exclusion, ARunLeavesTheBackupFolderOut) {
    TempTree tree;
    const std::string table = gbk("1/100 祝福油\r\n1/50 金条\r\n");
    tree.write("a.txt", table);
    tree.write("B/a.txt", table);
#ifndef _WIN32
    tree.write("B/locked.txt", table);
    ::chmod(tree.path("B/locked.txt").c_str(), 0);
    ASSERT_EQ(::mkfifo(tree.path("B/pipe.txt").c_str(), 0600), 0);
#endif
    tree.write("backup1/a.txt", table);
    tree.write("d/old/a.txt", table);

    auto request = makeCleanRequest({tree.root(), gbk("祝福油")}, {}, JobOptions{});
    ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
    std::get<CleanRequest>(request).exclude = {"B", "BACKUP*", "*/old"};
    struct : JobSink {
    } sink;
    const JobResult result = runClean(std::get<CleanRequest>(request), sink);
    EXPECT_EQ(result.fileTotal, 1);
    EXPECT_TRUE(result.leftAlone.empty());
    std::vector<std::string> excluded = result.excluded;
    std::sort(excluded.begin(), excluded.end());  // the walk's order is the file system's
    const std::string separator(1, kPathSeparator);
    EXPECT_EQ(excluded, (std::vector<std::string>{tree.root() + separator + "B", tree.root() + separator + "backup1",
                                                  tree.root() + separator + "d" + separator + "old"}));
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 金条\r\n"));
    EXPECT_EQ(tree.read("B/a.txt"), table);
    EXPECT_EQ(tree.read("backup1/a.txt"), table);
    EXPECT_EQ(tree.read("d/old/a.txt"), table);

    FindRequest look{tree.root(), tree.root(), {gbk("金条")}, {"B", "BACKUP*", "*/old"}};
    const FindResult found = runFind(look, sink);
    EXPECT_EQ(found.fileTotal, 1);
    EXPECT_EQ(found.excluded.size(), 3u);
}

}  // namespace
