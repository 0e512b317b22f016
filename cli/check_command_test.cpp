#include "cli/check_command.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/clean_command.h"
#include "sys/tree.h"
#include "testsupport/command_run.h"
#include "testsupport/gbk.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/temp_tree.h"

namespace {

using Result = CommandRun;

// Through the command's own entry, as `velmora-clean check ...` reaches it.
Result runCheck(std::vector<std::string> args, Language language = Language::chinese) {
    args.insert(args.begin(), "check");
    return runCommand(args, false, language);
}

// A table with a finding of each kind of line, and an item table beside it that knows 木剑 alone.
const char* const kTable =
    "1/10 木剑\r\n1/10  屠龙\r\n0/1 木剑\r\n说明\r\n#CHILD 1\r\n(\r\n)\r\n#CHILD 2\r\n1/1 屠龙\r\n";

void writeTables(const TempTree& tree) {
    tree.write("MonItems/鸡.txt", gbk(kTable));
    ParadoxTableShape shape;
    shape.names = {gbk("木剑")};
    tree.write("StdItems.DB", paradoxTable(shape));
}

TEST(CheckCommand, PrintsTheFindingsGroupedByKind) {
    TempTree tree;
    writeTables(tree);
    tree.write("MonItems/npc.txt", gbk("checkitem 木剑 1\r\n"));
    const std::string path = tree.path("MonItems") + kPathSeparator + "鸡.txt";
    const Result result = runCheck({"--items-db", tree.path("StdItems.DB"), tree.path("MonItems")});
    EXPECT_EQ(result.status, 1) << result.err;
    // The commands that preview the fixes, quoted for the system's shell.
#ifdef _WIN32
    const std::string quote = "\"";
#else
    const std::string quote = "'";
#endif
    const std::string folder = quote + tree.path("MonItems") + quote;
    EXPECT_EQ(result.out, "不在物品库中：2 行\n屠龙：2 行\n" + path + ":2: 1/10  屠龙\n" + path + ":9: 1/1 屠龙\n" +
                              "先预览删除这些行：velmora-clean --dry-run " + folder + " " + quote + "屠龙" + quote +
                              "\n或改名（先预览）：velmora-clean rename --dry-run " + folder + " " + quote + "屠龙" +
                              quote + " 新物品名\n" + "爆率无效：1 行\n" + path + ":3: 0/1 木剑\n" + "组为空：1 处\n" +
                              path + ":5: #CHILD 1\n" + "组不完整：1 处\n" + path + ":8: #CHILD 2\n" +
                              "无法识别的行：1 行\n" + path + ":4: 说明\n" + "不像爆率文件：1 个文件\n" +
                              tree.path("MonItems") + kPathSeparator + "npc.txt\n" +
                              "检查完毕。\n共检查 2 个文件，发现 7 个问题。\n" + "物品库：" + tree.path("StdItems.DB") +
                              "（1 个物品）\n");
    EXPECT_EQ(tree.read("MonItems/鸡.txt"), gbk(kTable));
    // A control character in a line cannot forge one of its own.
    tree.write("MonItems/鸡.txt", gbk("0/1 木剑 \x1b[2J\r\n"));
    EXPECT_NE(runCheck({tree.path("MonItems")}).out.find(":1: 0/1 木剑 \\x1b[2J\n"), std::string::npos);
}

TEST(CheckCommand, PrintsOneJsonObject) {
    TempTree tree;
    writeTables(tree);
    const std::string path = jsonText(tree.path("MonItems") + kPathSeparator + "鸡.txt");
    const std::string table = jsonText(tree.path("StdItems.DB"));
    const Result result = runCheck({"--json", "--items-db", tree.path("StdItems.DB"), tree.path("MonItems")});
    EXPECT_EQ(result.status, 1) << result.err;
    const auto finding = [&](const char* kind, int line, const char* text, const char* item) {
        std::string json = "{\"kind\":\"" + std::string(kind) + "\",\"path\":\"" + path +
                           "\",\"line\":" + std::to_string(line) + ",\"text\":\"" + text + "\"";
        return json + (*item ? ",\"item\":\"" + std::string(item) + "\"}" : "}");
    };
    EXPECT_EQ(result.out,
              "{\"stopped\":false,\"filesChecked\":1,\"findings\":[" +
                  finding("notInItemTable", 2, "1/10  屠龙", "屠龙") + "," + finding("badRate", 3, "0/1 木剑", "木剑") +
                  "," + finding("unknownLine", 4, "说明", "") + "," + finding("emptyGroup", 5, "#CHILD 1", "") + "," +
                  finding("brokenGroup", 8, "#CHILD 2", "") + "," + finding("notInItemTable", 9, "1/1 屠龙", "屠龙") +
                  "],\"counts\":{\"notInItemTable\":2,\"badRate\":1,\"goldWithoutAmount\":0,\"emptyGroup\":1,"
                  "\"brokenGroup\":1,"
                  "\"unknownLine\":1,\"notDropTable\":0,\"notAMonster\":0},\"leftAlone\":[],\"itemTable\":\"" +
                  table +
                  "\",\"itemTableNames\":1,\"itemTableProblem\":\"\",\"monsterTable\":\"\",\"monsterTableNames\":0,"
                  "\"monsterTableProblem\":\"\",\"knownItems\":[],\"excluded\":[],\"warnings\":[]}\n");

    // A whole file is line 0 with no text and no item.
    TempTree npc;
    npc.write("npc.txt", gbk("checkitem 木剑 1\r\n"));
    const Result whole = runCheck({"--json", npc.root()});
    EXPECT_NE(whole.out.find("\"findings\":[{\"kind\":\"notDropTable\",\"path\":\"" +
                             jsonText(walkedPath(npc, "npc.txt")) + "\",\"line\":0,\"text\":\"\"}]"),
              std::string::npos)
        << whole.out;
}

// The gold is never missing from the item table, but a gold line without an amount drops none; items the
// administrator knows are no finding, and the JSON lists them.
TEST(CheckCommand, GoldAndKnownItems) {
    TempTree tree;
    writeTables(tree);
    tree.write("MonItems/鸡.txt", gbk("1/10 金币 100\r\n1/1 金币\r\n1/1 屠龙\r\n1/1 祝福油\r\n"));
    const Result plain = runCheck({tree.path("MonItems")});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("金币数量无效：1 行\n"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("金币："), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("不在物品库中：2 行\n"), std::string::npos) << plain.out;
    const Result known = runCheck({"--json", "--known", "屠龙|祝福油", "--known", "x", tree.path("MonItems")});
    EXPECT_NE(known.out.find("\"counts\":{\"notInItemTable\":0,\"badRate\":0,\"goldWithoutAmount\":1,"),
              std::string::npos)
        << known.out;
    EXPECT_NE(known.out.find("\"knownItems\":[\"屠龙\",\"祝福油\",\"x\"]"), std::string::npos) << known.out;
    const Result text = runCheck({"--known", "屠龙", tree.path("MonItems")});
    EXPECT_EQ(known.err, "");
    EXPECT_NE(text.out.find("已知物品：屠龙\n"), std::string::npos) << text.out;
}

// 0 nothing found, 1 something found or a file could not be read, 2 input or arguments; --help answers whatever
// else is on the line.
TEST(CheckCommand, ExitStatuses) {
    TempTree tree;
    writeTables(tree);
    TempTree sound;
    sound.write("鸡.txt", gbk("; 鸡\r\n1/10 木剑\r\n"));
    TempTree damaged;
    damaged.write("MonItems/鸡.txt", gbk("1/10 木剑\r\n"));
    damaged.write("StdItems.DB", "damaged");
    TempTree unreadable;
    unreadable.write("a.txt", gbk("1/1 木剑\r\n"));
    unreadable.write("b.txt", gbk("1/1 木剑") + std::string(1, '\0'));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string outStart;
        std::string err;
    };
    const std::string usage =
        "用法：velmora-clean check [--items-db 文件] [--monsters-db 文件] [--known 物品]... [--json] 目录\n";
    const Case cases[] = {
        {"nothing found, no table",
         {sound.root()},
         0,
         "检查完毕。\n共检查 1 个文件，发现 0 个问题。\n没有找到物品库，未检查物品。\n",
         ""},
        {"something found", {tree.path("MonItems")}, 1, "不在物品库中：2 行\n", ""},
        {"a damaged table found above is only a warning",
         {damaged.path("MonItems")},
         0,
         "检查完毕。\n共检查 1 个文件，发现 0 个问题。\n物品库无法读取：",
         ""},
        {"a file could not be read",
         {unreadable.root()},
         1,
         "! " + walkedPath(unreadable, "b.txt") + " (含有空字节)\n",
         ""},
        {"a missing directory", {tree.path("gone")}, 2, "目录不存在：" + tree.path("gone") + "\n", ""},
        {"an item table that cannot be read",
         {"--items-db", tree.path("MonItems/鸡.txt"), tree.path("MonItems")},
         2,
         "物品库无法读取：",
         ""},
        {"no directory: a folder named check is ./check", {}, 2, "", usage},
        {"two directories", {tree.root(), sound.root()}, 2, "", usage},
        {"an unknown option", {"--dry-run", tree.root()}, 2, "", "velmora-clean check: 未知选项 --dry-run\n" + usage},
        {"help wins", {"--help", "--bad"}, 0, usage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = runCheck(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(result.err, c.err);
    }
    // Beside JSON, why the check did not run goes to stderr.
    const Result missing = runCheck({"--json", tree.path("gone")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "目录不存在：" + tree.path("gone") + "\n");
}

TEST(CheckCommand, SpeaksEnglishUnderAnotherLocale) {
    TempTree tree;
    tree.write("鸡.txt", gbk(kTable));
    const Result result = runCheck({tree.root()}, Language::english);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), "Lines with an impossible rate: 1\n");
    EXPECT_EQ(result.out.substr(result.out.find("Check")),
              "Check finished.\nFiles checked: 1, problems found: 4.\n"
              "No item table found; the items were not checked.\n");
    EXPECT_TRUE(runCheck({"--help"}, Language::english)
                    .out.starts_with("usage: velmora-clean check [--items-db FILE] [--monsters-db FILE] [--known "
                                     "ITEM]... [--json] DIRECTORY\n\n"));
}

}  // namespace

namespace {

// Drop lines whose items a shell would take for commands, quotes or separators.
const std::vector<std::string> kHostileItems = {"-x",
                                                "a\"b",
                                                "x&touch${IFS}pwned1&",
                                                "p%PATH%",
                                                "c^d",
                                                "$(touch${IFS}pwned2)",
                                                "`touch${IFS}pwned3`",
                                                "it's",
                                                "i|j",
                                                "k\x0bl",
                                                "m\rn"};

// What a pasted line of the check's output runs: the check prints each command with the items it can carry;
// the rest follow the heading one per line.
struct PastedHint {
    std::vector<std::string> commands;
    std::vector<std::string> linesAfterHeading;
};

PastedHint hintsOf(const std::string& out) {
    PastedHint hint;
    std::istringstream lines(out);
    bool afterHeading = false;
    for (std::string line; std::getline(lines, line);) {
        for (const std::string prefix : {"先预览删除这些行：", "或改名（先预览）："})
            if (line.starts_with(prefix)) hint.commands.push_back(line.substr(prefix.size()));
        if (afterHeading && (line.starts_with("爆率无效") || line.starts_with("检查完毕"))) afterHeading = false;
        if (afterHeading) hint.linesAfterHeading.push_back(line);
        if (line.starts_with("以下物品无法安全地写进可粘贴的命令")) afterHeading = true;
    }
    return hint;
}

}  // namespace

#ifndef _WIN32
// Pasted into sh, with a velmora-clean that only writes down its arguments, the printed commands run nothing else
// and give each item exactly as the drop line has it; an item no command can carry is listed on its own line.
TEST(CheckCommand, ThePrintedCommandsRunOnlyVelmoraClean) {
    TempTree tree;
    std::string lines;
    for (const std::string& item : kHostileItems)
        lines += "1/10 " + item + "\r\n";
    tree.write("MonItems/a.txt", lines);
    ParadoxTableShape shape;
    shape.names = {gbk("金币")};
    tree.write("StdItems.DB", paradoxTable(shape));
    tree.write("bin/velmora-clean", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n");
    ASSERT_EQ(::chmod(tree.path("bin/velmora-clean").c_str(), 0755), 0);
    tree.mkdir("work");
    const Result result = runCheck({"--items-db", tree.path("StdItems.DB"), tree.path("MonItems")});
    const PastedHint hint = hintsOf(result.out);
    ASSERT_EQ(hint.commands.size(), 2u) << result.out;
    for (const std::string& command : hint.commands) {
        tree.write("work/pasted.sh", command + "\n");
        const std::string shell =
            "cd '" + tree.path("work") + "' && PATH='" + tree.path("bin") + "':/usr/bin:/bin sh pasted.sh";
        EXPECT_EQ(std::system(shell.c_str()), 0) << command;
    }
    EXPECT_EQ(tree.listing("work"), "pasted.sh") << "nothing but velmora-clean ran";
    const std::string folder = tree.path("MonItems");
    const std::string carried =
        "-x|a\"b|x&touch${IFS}pwned1&|p%PATH%|c^d|$(touch${IFS}pwned2)|`touch${IFS}pwned3`|it's|m";
    EXPECT_EQ(tree.read("bin/velmora-clean.args"),
              "--dry-run\n--\n" + folder + "\n" + carried + "\nrename\n--dry-run\n--\n" + folder + "\n-x\n新物品名\n");
    // The ones a command cannot carry (a separator of the item list, control characters) are listed, visibly.
    ASSERT_GE(hint.linesAfterHeading.size(), 2u) << result.out;
    EXPECT_EQ(hint.linesAfterHeading[0], "i|j");
    EXPECT_EQ(hint.linesAfterHeading[1], "k\\x0bl");
}
#else
// Pasted into cmd.exe (from a batch file, as a paste runs it), with a velmora-clean that only writes down what it
// was given, the printed commands run nothing else; the items cmd.exe would change ('"', '%') are listed instead.
TEST(CheckCommand, ThePrintedCommandsRunOnlyVelmoraClean) {
    TempTree tree;
    std::string lines;
    for (const std::string& item : kHostileItems)
        lines += "1/10 " + item + "\r\n";
    lines += "1/10 x&echo,INJECTED>pwned.txt&\r\n";
    tree.write("MonItems/a.txt", lines);
    ParadoxTableShape shape;
    shape.names = {gbk("金币")};
    tree.write("StdItems.DB", paradoxTable(shape));
    tree.write("work/velmora-clean.bat", "@echo off\r\necho %*>>args.txt\r\n");
    const Result result = runCheck({"--items-db", tree.path("StdItems.DB"), tree.path("MonItems")});
    const PastedHint hint = hintsOf(result.out);
    ASSERT_EQ(hint.commands.size(), 2u) << result.out;
    for (const std::string& command : hint.commands) {
        tree.write("work/pasted.bat", "@echo off\r\n" + command + "\r\n");
        EXPECT_EQ(std::system(("cd /d \"" + tree.path("work") + "\" && pasted.bat").c_str()), 0) << command;
    }
    EXPECT_EQ(tree.listing("work"), "args.txt pasted.bat velmora-clean.bat") << "nothing but velmora-clean ran";
    const std::string args = tree.read("work/args.txt");
    EXPECT_NE(args.find("--dry-run -- \"" + tree.path("MonItems") + "\" \"-x|x&touch${IFS}pwned1&|c^d|"), std::string::npos)
        << args;
    EXPECT_NE(args.find("x&echo,INJECTED>pwned.txt&\""), std::string::npos) << args;
    ASSERT_GE(hint.linesAfterHeading.size(), 3u) << result.out;
    EXPECT_EQ(hint.linesAfterHeading[0], "a\"b");
    EXPECT_EQ(hint.linesAfterHeading[1], "p%PATH%");
}
#endif
