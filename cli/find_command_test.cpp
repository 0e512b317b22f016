/*
 * Tests the find subcommand from its command-line entry, against a temporary tree that holds a GBK
 * drop table named after a monster. Each test writes the table, runs find with a directory and an
 * item list, and checks the exit status, stdout and stderr together. The text report groups
 * matching lines under each item in the order the items were given, then totals them and names the
 * items found nowhere. The JSON report gives each match with its monster, line number, rate and
 * text, and lists files that hold no drop line.
 */
#include "cli/find_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/clean_command.h"
#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/command_run.h"
#include "testsupport/temp_tree.h"

namespace {

using Result = CommandRun;

// Through the command's own entry, as `velmora-clean find ...` reaches it.
Result runFind(std::vector<std::string> args, Language language = Language::chinese) {
    // The subcommand name goes first, as it would on a command line, so the same argument parsing
    // is exercised.
    args.insert(args.begin(), "find");
    return runCommand(args, false, language);
}

// One table, in GBK, with a line whose blanks are its own and a line that is no drop line.
void writeTable(const TempTree& tree) {
    tree.write("鸡.txt", gbk("1/100  祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n 1/2 祝福油"));
}

TEST(FindCommand, PrintsTheLinesGroupedByItemWithTheirCounts) {
    TempTree tree;
    writeTable(tree);
    const std::string path = walkedPath(tree, "鸡.txt");
    // Items are split at "|"; 屠龙 is in no line, so it ends in the closing "not found" line.
    const Result result = runFind({tree.root(), "金币|祝福油|屠龙"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "金币：找到 1 行\n" + path + ":3: 1/50 金币\n" + "祝福油：找到 2 行\n" + path +
                              ":1: 1/100  祝福油\t1\n" + path + ":4:  1/2 祝福油\n" +
                              "查找完毕。\n共查找 1 个文件，其中 1 个文件有 3 行。\n没有找到的物品：屠龙\n");
    // find only reads: the file's bytes, CRLFs included, are as written.
    EXPECT_EQ(tree.read("鸡.txt"), gbk("1/100  祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n 1/2 祝福油"));
    // A control character in a line cannot forge one of its own.
    tree.write("鸡.txt", gbk("1/1 祝福油 \x1b[2J\r\n"));
    // ESC is printed as the four characters \x1b, so it cannot clear the screen.
    EXPECT_NE(runFind({tree.root(), "祝福油"}).out.find(":1: 1/1 祝福油 \\x1b[2J\n"), std::string::npos);
}

TEST(FindCommand, PrintsOneJsonObject) {
    TempTree tree;
    writeTable(tree);
    tree.write("npc.txt", gbk("checkitem 祝福油 1\r\n"));
    const std::string path = jsonText(walkedPath(tree, "鸡.txt"));
    // Items split at a blank here; npc.txt holds no drop line, so it counts as searched
    // (filesSearched 2) and is listed under notDropTables.
    const Result result = runFind({"--json", tree.root(), "祝福油 屠龙"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The monster comes from the file name without ".txt", the rate is the line's first field, and
    // an unmatched item stays in linesPerItem with 0.
    EXPECT_EQ(result.out,
              "{\"stopped\":false,\"filesSearched\":2,\"matches\":["
              "{\"path\":\"" +
                  path +
                  "\",\"monster\":\"鸡\",\"line\":1,\"item\":\"祝福油\","
                  "\"rate\":\"1/100\",\"text\":\"1/100  祝福油\\t1\"},"
                  "{\"path\":\"" +
                  path +
                  "\",\"monster\":\"鸡\",\"line\":4,\"item\":\"祝福油\","
                  "\"rate\":\"1/2\",\"text\":\" 1/2 祝福油\"}],"
                  "\"linesPerItem\":{\"祝福油\":2,\"屠龙\":0},\"itemsWithoutMatch\":[\"屠龙\"],"
                  "\"leftAlone\":[],\"notDropTables\":[\"" +
                  jsonText(walkedPath(tree, "npc.txt")) + "\"],\"excluded\":[],\"warnings\":[]}\n");
}

// 0 found, 1 a file could not be read, 2 input or arguments, 3 nothing found; --help answers whatever else.
TEST(FindCommand, ExitStatuses) {
    TempTree tree;
    writeTable(tree);
    TempTree unreadable;
    unreadable.write("a.txt", gbk("1/1 祝福油\r\n"));
    // The NUL byte makes b.txt unreadable for find ("含有空字节"), so the status is 1 even though a.txt
    // matches.
    unreadable.write("b.txt", gbk("1/1 祝福油") + std::string(1, '\0'));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string outStart;
        std::string err;
    };
    const std::string usage = "用法：velmora-clean find [--json] 目录 物品\n";
    const Case cases[] = {
        {"found", {tree.root(), "祝福油"}, 0, "祝福油：找到 2 行\n", ""},
        {"a file could not be read",
         {unreadable.root(), "祝福油"},
         1,
         "! " + walkedPath(unreadable, "b.txt") + " (含有空字节)\n",
         ""},
        {"nothing found", {tree.root(), "屠龙"}, 3, "查找完毕。\n", ""},
        {"a missing directory", {tree.path("gone"), "祝福油"}, 2, "目录不存在：" + tree.path("gone") + "\n", ""},
        {"no item", {tree.root(), " | "}, 2, "没有要查找的物品。\n", ""},
        {"one operand: a folder named find is ./find", {"祝福油"}, 2, "", usage},
        {"an unknown option",
         {"--dry-run", tree.root(), "a"},
         2,
         "",
         "velmora-clean find: 未知选项 --dry-run\n" + usage},
        {"help wins", {"--help", "--bad"}, 0, usage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = runFind(c.args);
        EXPECT_EQ(result.status, c.status);
        // Only the start of stdout is compared, while stderr must match whole.
        EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(result.err, c.err);
    }
    // Beside JSON, why the look did not run goes to stderr.
    const Result missing = runFind({"--json", tree.path("gone"), "祝福油"});
    EXPECT_EQ(missing.status, 2);
    // With --json, stdout stays empty, so a script reads no partial object.
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "目录不存在：" + tree.path("gone") + "\n");
}

TEST(FindCommand, SpeaksEnglishUnderAnotherLocale) {
    TempTree tree;
    writeTable(tree);
    const Result result = runFind({tree.root(), "金币|屠龙"}, Language::english);
    EXPECT_EQ(result.status, 0);
    // Only the text from "Search" on is compared, skipping the matched lines; item names stay as
    // given.
    EXPECT_EQ(result.out.substr(result.out.find("Search")),
              "Search finished.\nFiles searched: 1, with lines found: 1, lines found: 1.\nItems found nowhere: 屠龙\n");
    // 52 bytes are the usage line (50 bytes) and the blank line after it.
    EXPECT_EQ(runFind({"--help"}, Language::english).out.substr(0, 52),
              "usage: velmora-clean find [--json] DIRECTORY ITEMS\n\n");
}

}  // namespace
