/*
 * Tests of makeCheckRequest and runCheck, each writing drop files and item or monster tables into
 * a TempTree and comparing the findings, left-alone files and table fields of the CheckResult.
 * Files are written as GBK (or another encoding) and findings are turned back into UTF-8 strings
 * "monster:line kind|text|item", so that a failure shows readable text. Findings are sorted before
 * comparison where the order of the directory walk would decide their order. The tests against
 * real server tables skip themselves unless a sample folder holds them.
 */
#include "clean/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "clean/item_table.h"
#include "clean/request.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/temp_tree.h"
#include "testsupport/workbook_writer.h"

namespace {

// Adds nothing to JobSink; these tests read only the returned result, never the progress calls.
class QuietSink final : public JobSink {};

// Whether a GBK path found names the file at `utf8`: a table found above is named through "..".
bool sameFile(const std::string& found, const std::string& utf8) {
    // An empty name means no table was found, so it fails here instead of reaching equivalent,
    // which reports an error for a path that does not exist; the found name is GBK, so it is
    // converted before being compared with the UTF-8 test path.
    return !found.empty() &&
           std::filesystem::equivalent(std::filesystem::u8path(gbkToUtf8(found)), std::filesystem::u8path(utf8));
}

CheckResult checkIn(const TempTree& tree, const std::string& itemTable = {}) {
    QuietSink sink;
    // The tree's root is both the directory shown and the one opened; with no item table and no
    // monster table, neither notInItemTable nor notAMonster can appear.
    return runCheck({tree.root(), tree.root(), itemTable}, sink);
}

// A finding as "monster:line kind|text|item", its texts back in UTF-8 for readable failures.
std::string shown(const Finding& finding) {
    // Indexed by the kind's value, so the names must stay in FindingKind's declaration order, and
    // a new kind needs a name here or the index runs past the end.
    static const char* const kNames[] = {"notInItemTable", "badRate",      "emptyGroup",        "brokenGroup",
                                         "unknownLine",    "notDropTable", "goldWithoutAmount", "notAMonster"};
    return gbkToUtf8(finding.monster) + ":" + std::to_string(finding.line) + " " +
           kNames[static_cast<int>(finding.kind)] + "|" + gbkToUtf8(finding.text) + "|" + gbkToUtf8(finding.item);
}

std::vector<std::string> shownOf(const CheckResult& result) {
    std::vector<std::string> lines;
    for (const Finding& finding : result.findings)
        lines.push_back(shown(finding));
    return lines;
}

// The same text in each encoding a drop table comes in, each file named after its encoding and line end.
struct Encoding {
    const char* name;
    std::string (*encode)(const std::string& utf8);
};
// Four encodings times two line ends give eight files per case, which is why the kinds test
// expects fileDone to be 8.
const Encoding kEncodings[] = {
    {"gbk", [](const std::string& text) { return gbk(text); }},
    {"utf8", [](const std::string& text) { return text; }},
    {"utf8mark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
    {"utf16", [](const std::string& text) { return "\xFF\xFE" + utf16le(gbkToUtf16(gbk(text))); }},
};

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    // Every line, the last included, gets the end, so files written this way always end with a
    // line end.
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// The names must already be GBK; paradoxOf is the variant that takes UTF-8.
std::string tableOf(std::vector<std::string> names) {
    ParadoxTableShape shape;
    shape.names = std::move(names);
    return paradoxTable(shape);
}

struct KindCase {
    const char* name;
    std::vector<std::string> lines;  // UTF-8
    std::vector<std::string> want;   // "line kind|text|item", as shown() without the monster
};

// Each kind of finding, in every encoding and with CR LF and LF: the same lines, numbered as the file numbers
// them and shown as they stand (their own blanks).
TEST(RunCheck, FindsEachKindInEveryEncodingAndLineEnd) {
    // Rates: "3/3" and "007/10" are valid, a 20-digit denominator still makes a valid rate while a
    // 20-digit numerator is badRate, and "1/100" has no item, so it yields nothing. The text keeps
    // the line's own double blank while the item does not. "#child 1" in lower case opens a group,
    // but a leading full-width space or a "(" followed by a drop line is unknownLine. A group
    // holding only a comment is emptyGroup at its #CHILD line.
    const KindCase cases[] = {
        {"rates that cannot drop",
         {"1/00  灵魂战衣(男)", "0/5 木剑", "5/3 木剑 1", "0/0 木剑", "3/3 木剑", "007/10 木剑",
          "1/99999999999999999999 木剑", "99999999999999999999/1 木剑", "1/100"},
         {"1 badRate|1/00  灵魂战衣(男)|灵魂战衣(男)", "2 badRate|0/5 木剑|木剑", "3 badRate|5/3 木剑 1|木剑",
          "4 badRate|0/0 木剑|木剑", "8 badRate|99999999999999999999/1 木剑|木剑"}},
        {"lines no rule knows",
         {"1/10 木剑", "说明文字", "　1/100 祝福油", "1/5x 祝福油", "#CALL [x.txt]", "( 1/1 木剑", "  ;注释", "", "\t ",
          "#child 1", "(", "1/2 木剑", ")"},
         {"2 unknownLine|说明文字|", "3 unknownLine|　1/100 祝福油|", "4 unknownLine|1/5x 祝福油|",
          "5 unknownLine|#CALL [x.txt]|", "6 unknownLine|( 1/1 木剑|"}},
        {"groups empty and broken, in line order among the other findings",
         {"#CHILD 1 随机", "(", ";1/10 木剑", ")", "0/1 木剑", "#CHILD 2", "1/5 木剑", ")", "(", "1/5 苹果", "乱码"},
         {"1 emptyGroup|#CHILD 1 随机|", "5 badRate|0/1 木剑|木剑", "6 brokenGroup|#CHILD 2|", "8 brokenGroup|)|",
          "9 brokenGroup|(|", "11 unknownLine|乱码|"}},
        {"free text is one finding for the whole file",
         {"checkitem 祝福油 1", "take 木剑 1", "#CHILD 1", "(", ")"},
         {"0 notDropTable||"}},
        {"a sound table", {"; 鸡", "#CHILD 1 RANDOM", "(", "  1/10\t木剑", ")", "1/1 祝福油"}, {}},
        {"blanks only", {" ", "　"}, {}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        std::vector<std::string> want;
        for (const Encoding& encoding : kEncodings) {
            // Each file is named after its encoding and line end, for example "utf16-lf", and that
            // name is the monster every expected finding carries.
            for (const auto& [endName, end] : {std::pair{"crlf", "\r\n"}, std::pair{"lf", "\n"}}) {
                const std::string monster = std::string(encoding.name) + "-" + endName;
                tree.write(monster + ".txt", encoding.encode(joined(c.lines, end)));
                for (const std::string& finding : c.want)
                    want.push_back(monster + ":" + finding);
            }
        }
        const CheckResult result = checkIn(tree);
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.fileDone, 8);
        EXPECT_TRUE(result.leftAlone.empty());
        std::vector<std::string> found = shownOf(result);
        // Both sides are sorted because the walk order of the eight files depends on the file
        // system.
        std::sort(found.begin(), found.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want);
    }
}

// The last line without its end, and a lone CR, are lines like any other.
TEST(RunCheck, NumbersLinesAsTheFileEndsThem) {
    TempTree tree;
    // A lone CR ends the first line and "#CHILD 1" has no end at all, yet they are numbered 1 and
    // 4; the unclosed #CHILD is brokenGroup.
    tree.write("鸡.txt", gbk("1/1 木剑\r0/1 木剑\r\n说明\n#CHILD 1"));
    const CheckResult result = checkIn(tree);
    EXPECT_EQ(shownOf(result), (std::vector<std::string>{"鸡:2 badRate|0/1 木剑|木剑", "鸡:3 unknownLine|说明|",
                                                         "鸡:4 brokenGroup|#CHILD 1|"}));
}

TEST(RunCheck, NamesTheItemsTheItemTableLacks) {
    TempTree tree;
    // The table sits in a DB folder beside MonItems, so makeCheckRequest finds it above the drop
    // files without its being named.
    tree.write("DB/StdItems.DB", tableOf({gbk("木剑"), gbk("祝福油")}));
    // "木剑币" is reported although "木剑" is in the table, so the match is on the whole name; "0/1 屠龙"
    // yields two findings on one line, badRate and notInItemTable.
    tree.write("MonItems/鸡.txt", gbk("1/10 木剑\r\n1/10 屠龙 1\r\n1/1 木剑币\r\n0/1 屠龙\r\n1/1 祝福油\r\n"));
    tree.write("MonItems/鹿.txt", gbk("1/10 屠龙\r\n1/1\r\n"));
    // No table is named, so the request looks for one above the folder; the program directory is
    // left empty.
    const auto request = makeCheckRequest({tree.path("MonItems"), "", ""}, {});
    ASSERT_TRUE(std::holds_alternative<CheckRequest>(request));
    const CheckRequest& check = std::get<CheckRequest>(request);
    EXPECT_TRUE(sameFile(check.itemTable, tree.path("DB/StdItems.DB"))) << gbkToUtf8(check.itemTable);
    QuietSink sink;
    const CheckResult result = runCheck(check, sink);
    EXPECT_EQ(result.itemTable, check.itemTable);
    EXPECT_EQ(result.itemTableNames, 2U);
    EXPECT_EQ(result.itemTableProblem, "");
    std::vector<std::string> found = shownOf(result);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{"鸡:2 notInItemTable|1/10 屠龙 1|屠龙", "鸡:3 notInItemTable|1/1 木剑币|木剑币",
                                        "鸡:4 badRate|0/1 屠龙|屠龙", "鸡:4 notInItemTable|0/1 屠龙|屠龙",
                                        "鹿:1 notInItemTable|1/10 屠龙|屠龙"}));

    // Without a table, nothing is said of the items.
    const CheckResult withoutTable = checkIn(tree);
    EXPECT_EQ(withoutTable.itemTable, "");
    EXPECT_EQ(shownOf(withoutTable), std::vector<std::string>{"鸡:4 badRate|0/1 屠龙|屠龙"});

    // A table that cannot be read any more is a warning; the other checks still run.
    tree.write("DB/StdItems.DB", "damaged");
    const CheckResult damaged = runCheck(check, sink);
    EXPECT_TRUE(damaged.ran);
    EXPECT_NE(damaged.itemTableProblem, "");
    EXPECT_EQ(shownOf(damaged), std::vector<std::string>{"鸡:4 badRate|0/1 屠龙|屠龙"});
}

// The real tables that two server packs ship, when their folder is at hand (never copied here): names a hex dump
// of each shows are known, a made-up one is not.
TEST(RunCheck, ChecksItemsAgainstTheRealTables) {
    const char* set = std::getenv("VELMORA_SAMPLES");
    // The folder comes from the environment variable when set, otherwise from a build-time
    // default.
    const std::filesystem::path folder = set ? set : VELMORA_DEFAULT_SAMPLES;
    if (!std::filesystem::exists(folder / "StdItems-a.DB")) GTEST_SKIP() << "no sample tables in " << folder;
    TempTree tree;
    tree.write("鸡.txt", gbk("1/10 金创药(小量)\r\n1/10 魔法药(小量)\r\n1/10 无此物品\r\n"));
    tree.write("鹿.txt", gbk("1/10 命运之书\r\n"));
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"StdItems-a.DB", {"鸡:3 notInItemTable|1/10 无此物品|无此物品"}},
        {"StdItems-b.DB", {"鸡:3 notInItemTable|1/10 无此物品|无此物品"}},
    };
    for (const auto& [file, want] : cases) {
        SCOPED_TRACE(file);
        // Unrepresentable path characters become '?', because the check takes GBK paths.
        const std::string table = utf8ToGbk((folder / file).string(), '?');
        CheckResult result = checkIn(tree, table);
        EXPECT_EQ(result.itemTableProblem, "");
        // More than 400 names is only a sign that the whole table was read.
        EXPECT_GT(result.itemTableNames, 400U);
        std::vector<std::string> found = shownOf(result);
        // The 鹿 file's findings are dropped because whether its item is in each table is not
        // asserted.
        found.erase(
            std::remove_if(found.begin(), found.end(), [](const std::string& f) { return f.starts_with("鹿:"); }),
            found.end());
        EXPECT_EQ(found, want);
    }
}

TEST(MakeCheckRequest, ChecksTheDirectoryAndTheNamedTable) {
    TempTree tree;
    tree.write("MonItems/鸡.txt", gbk("1/1 木剑\r\n"));
    tree.write("StdItems.DB", tableOf({gbk("木剑")}));
    tree.write("bad.DB", "damaged");
    struct Case {
        const char* name;
        TypedInput typed;
        std::string problemStart;  // "" when the request is made
        std::string itemTable;
    };
    // A problem is checked by the start of its message, since the rest repeats the typed path.
    const Case cases[] = {
        {"no directory", {"  ", "", ""}, gbk("请输入怪物目录"), ""},
        {"a missing directory", {tree.path("gone"), "", ""}, gbk("目录不存在："), ""},
        {"a table found above", {tree.path("MonItems"), "", ""}, "", tree.path("StdItems.DB")},
        {"a table named", {tree.path("MonItems"), "", tree.path("StdItems.DB")}, "", tree.path("StdItems.DB")},
        {"a named table that cannot be read",
         {tree.path("MonItems"), "", tree.path("bad.DB")},
         gbk("物品库无法读取："),
         ""},
        {"a named table that is not there",
         {tree.path("MonItems"), "", tree.path("gone.DB")},
         gbk("物品库无法读取："),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = makeCheckRequest(c.typed, {});
        if (c.problemStart.empty()) {
            ASSERT_TRUE(std::holds_alternative<CheckRequest>(request));
            EXPECT_TRUE(sameFile(std::get<CheckRequest>(request).itemTable, c.itemTable));
            // The location is the UTF-8 directory exactly as typed.
            EXPECT_EQ(std::get<CheckRequest>(request).location, tree.path("MonItems"));
        } else {
            ASSERT_TRUE(std::holds_alternative<InputProblem>(request));
            EXPECT_TRUE(std::get<InputProblem>(request).message.starts_with(c.problemStart))
                << gbkToUtf8(std::get<InputProblem>(request).message);
        }
    }
}

// Files that cannot be read whole are left alone with their reason, and say nothing else; nothing is written.
TEST(RunCheck, LeavesAloneWhatCannotBeReadWhole) {
    TempTree tree;
    // The NUL byte alone makes the file unreadable whole, although the line before it would be
    // badRate.
    const std::string nul = gbk("0/1 木剑") + std::string(1, '\0');
    tree.write("zero.txt", nul);
    // A UTF-8 byte order mark followed by a byte that is not valid UTF-8.
    tree.write("bad8.txt",
               "\xEF\xBB\xBF"
               "1/1 \xFF\r\n");
    tree.write("bad16.txt", std::string("\xFF\xFE\x00\xD8", 4));
    // The first line would be badRate, but the second holds a character GBK cannot encode, so the
    // whole file is left alone and yields no finding.
    tree.write("emoji.txt", "0/1 \xE7\xA5\x9D\n1/1 \xF0\x9F\x98\x80\n");
    tree.write("ok.txt", gbk("0/1 木剑\r\n"));
#ifndef _WIN32
    // The link points at ok.txt, yet it is left alone as a link; ok.txt is still reported only
    // once.
    ASSERT_EQ(::symlink(tree.path("ok.txt").c_str(), tree.path("link.txt").c_str()), 0);
#endif
    const CheckResult result = checkIn(tree);
    std::vector<std::string> leftAlone;
    for (const LeftAlone& file : result.leftAlone)
        leftAlone.push_back(gbkToUtf8(file.path.substr(file.path.rfind(kPathSeparator) + 1)) + " " +
                            gbkToUtf8(leftAloneText(file)));
    std::sort(leftAlone.begin(), leftAlone.end());
    std::vector<std::string> want = {"bad16.txt UTF-16 编码有误", "bad8.txt UTF-8 编码有误",
                                     "emoji.txt 含有 GBK 无法表示的字符：U+1F600", "zero.txt 含有空字节"};
#ifndef _WIN32
    // Inserting at the fourth place keeps the expected list sorted, between emoji.txt and
    // zero.txt.
    want.insert(want.begin() + 3, "link.txt 符号链接，未跟随");
#endif
    EXPECT_EQ(leftAlone, want);
    EXPECT_EQ(shownOf(result), std::vector<std::string>{"ok:1 badRate|0/1 木剑|木剑"});
    // The file is byte for byte as written: the check never writes.
    EXPECT_EQ(tree.read("zero.txt"), nul);
}

// A table as a layout keeps it: a Paradox table with a Name field, or a workbook with its comment rows.
std::string paradoxOf(const std::vector<std::string>& utf8) {
    std::vector<std::string> names;
    for (const std::string& name : utf8)
        names.push_back(gbk(name));
    return tableOf(names);
}

std::string workbookOf(const std::vector<std::string>& utf8) {
    // Two comment rows come first, then one row per item with its name in the second column.
    WorkbookRows rows = {{u"//;ver", u"1"}, {u"//;IDX", u"Name", u"StdMode"}};
    for (const std::string& name : utf8)
        rows.push_back({u"1", gbkToUtf16(gbk(name)), u"0"});
    return workbookFile(rows);
}

struct Layout {
    const char* name;
    const char* items;  // below the server's root
    const char* monsters;
    std::string (*table)(const std::vector<std::string>& utf8);
};
// Both layouts are below one server root, with the drop files always in
// server/Mir200/Envir/MonItems, so the check must find the tables from there.
const Layout kLayouts[] = {
    {"Paradox tables in Mud2/DB", "server/Mud2/DB/StdItems.DB", "server/Mud2/DB/Monster.DB", paradoxOf},
    {"workbooks in Mir200/Envir/Data", "server/Mir200/Envir/Data/cfg_item.xls",
     "server/Mir200/Envir/Data/cfg_monster.xls", workbookOf},
};

CheckResult checkServer(const TempTree& tree, std::vector<std::string> known = {}) {
    // No table is named, so both tables and the gold name come from what the request finds above
    // MonItems.
    const auto request = makeCheckRequest({tree.path("server/Mir200/Envir/MonItems"), "", ""}, {});
    EXPECT_TRUE(std::holds_alternative<CheckRequest>(request));
    CheckRequest check = std::get<CheckRequest>(request);
    check.knownItems = std::move(known);
    QuietSink sink;
    return runCheck(check, sink);
}

// Gold is known by name, never by the item table; a drop file no monster has is never read by the server.
TEST(RunCheck, KnowsTheServersGoldAndMonstersInEachLayout) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempTree tree;
        tree.write(layout.items, layout.table({"木剑", "祝福油"}));
        tree.write(layout.monsters, layout.table({"鸡", "鹿", "Skeleton"}));
        tree.write("server/Mir200/Envir/MonItems/鸡.txt",
                   gbk("1/10 金币 500\r\n1/1 金币\r\n1/1  金币  1\r\n1/5 屠龙\r\n1/1 金币 x\r\n1/1 祝福油\r\n"));
        // "鹿王" is one character away from "鹿", so its notAMonster names 鹿; "半兽人" has no near name;
        // "skeleton" matches "Skeleton" and is not reported.
        tree.write("server/Mir200/Envir/MonItems/鹿王.txt", gbk("0/1 木剑\r\n"));
        tree.write("server/Mir200/Envir/MonItems/半兽人.txt", gbk("1/1 木剑\r\n"));
        tree.write("server/Mir200/Envir/MonItems/skeleton.txt", gbk("1/1 木剑\r\n"));
        const CheckResult result = checkServer(tree);
        EXPECT_TRUE(sameFile(result.itemTable, tree.path(layout.items))) << gbkToUtf8(result.itemTable);
        EXPECT_TRUE(sameFile(result.monsterTable, tree.path(layout.monsters))) << gbkToUtf8(result.monsterTable);
        EXPECT_EQ(result.itemTableNames, 2U);
        EXPECT_EQ(result.monsterTableNames, 3U);
        std::vector<std::string> found = shownOf(result);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"半兽人:0 notAMonster||", "鸡:2 goldWithoutAmount|1/1 金币|金币",
                                                   "鸡:3 goldWithoutAmount|1/1  金币  1|金币",
                                                   "鸡:4 notInItemTable|1/5 屠龙|屠龙",
                                                   "鸡:5 goldWithoutAmount|1/1 金币 x|金币", "鹿王:0 notAMonster||鹿",
                                                   "鹿王:1 badRate|0/1 木剑|木剑"}));
        // The file's name finding comes first among its own.
        const auto first = std::find_if(result.findings.begin(), result.findings.end(),
                                        [](const Finding& f) { return f.monster == gbk("鹿王"); });
        ASSERT_NE(first, result.findings.end());
        EXPECT_EQ(first->kind, FindingKind::notAMonster);

        // An item the administrator knows is no finding.
        const CheckResult known = checkServer(tree, {gbk("屠龙")});
        EXPECT_EQ(findingsOf(known, FindingKind::notInItemTable), 0);
        EXPECT_EQ(known.knownItems, std::vector<std::string>{gbk("屠龙")});
    }
}

TEST(RunCheck, TakesTheGoldNameFromTheServersSetup) {
    TempTree tree;
    tree.write("server/Mud2/DB/StdItems.DB", paradoxOf({"木剑"}));
    tree.write("server/Mir200/!Setup.txt", gbk("[Setup]\r\nGoldName=Gold\r\n"));
    // With GoldName=Gold, "GOLD 100" is gold with an amount, while a bare "gold" is
    // goldWithoutAmount, so the name matches regardless of case; 金币 is then an ordinary item the
    // table lacks.
    tree.write("server/Mir200/Envir/MonItems/鸡.txt", gbk("1/1 GOLD 100\r\n1/1 gold\r\n1/1 金币 100\r\n"));
    EXPECT_EQ(shownOf(checkServer(tree)), (std::vector<std::string>{"鸡:2 goldWithoutAmount|1/1 gold|gold",
                                                                    "鸡:3 notInItemTable|1/1 金币 100|金币"}));
    // Without a setup value the built-in name holds.
    tree.write("server/Mir200/!Setup.txt", gbk("[Setup]\r\n"));
    EXPECT_EQ(shownOf(checkServer(tree)),
              (std::vector<std::string>{"鸡:1 notInItemTable|1/1 GOLD 100|GOLD", "鸡:2 notInItemTable|1/1 gold|gold"}));
}

// A monster table that cannot be read is a warning, and no file's name is judged.
TEST(RunCheck, ADamagedMonsterTableIsAWarning) {
    TempTree tree;
    // Cutting the workbook to 1600 bytes leaves a file that the monster table reader refuses.
    tree.write("server/Mir200/Envir/Data/cfg_monster.xls", workbookOf({"鸡"}).substr(0, 1600));
    tree.write("server/Mir200/Envir/MonItems/鹿.txt", gbk("1/1 木剑\r\n"));
    const CheckResult result = checkServer(tree);
    EXPECT_TRUE(result.ran);
    EXPECT_TRUE(result.monsterTableProblem.starts_with(gbk("怪物库无法读取：")))
        << gbkToUtf8(result.monsterTableProblem);
    EXPECT_EQ(findingsOf(result, FindingKind::notAMonster), 0);
}

// The real tables of the packs, each written where its layout keeps it: an item of the workbook that the Paradox
// table lacks is known when the workbook is the table found.
TEST(RunCheck, ChecksAgainstTheRealTablesOfEachLayout) {
    const char* set = std::getenv("VELMORA_SAMPLES");
    const std::filesystem::path folder = set ? set : VELMORA_DEFAULT_SAMPLES;
    if (!std::filesystem::exists(folder / "cfg_item.xls")) GTEST_SKIP() << "no sample tables in " << folder;
    // Reads the whole sample file as raw bytes, to be written unchanged where a layout keeps it.
    const auto bytesOf = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto namesOf = [&](const char* name) {
        const auto names = loadItemTable(utf8ToGbk((folder / name).string(), '?'));
        // std::get throws, and so fails the test, if a sample table cannot be read.
        return std::get<std::vector<std::string>>(names);
    };
    const std::vector<std::string> paradoxItems = namesOf("StdItems-b.DB");
    const std::vector<std::string> workbookItems = namesOf("cfg_item.xls");
    const auto onlyInWorkbook = std::find_if(workbookItems.begin(), workbookItems.end(), [&](const std::string& n) {
        // Gold is excluded because it is never notInItemTable, so it could not show the difference
        // between the two tables.
        return std::find(paradoxItems.begin(), paradoxItems.end(), n) == paradoxItems.end() && n != gbk("金币");
    });
    ASSERT_NE(onlyInWorkbook, workbookItems.end());
    // The first name of each monster table names the drop file, so that file is a real monster and
    // only 无此怪物 is notAMonster.
    const std::string paradoxMonster = namesOf("Monster-a.DB").front();
    const std::string workbookMonster = namesOf("cfg_monster.xls").front();
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> tables;  // sample → where the layout keeps it
        std::string monster;
        int notInItemTable;  // the workbook's own item: missing from the Paradox table only
    } cases[] = {
        {"Mud2/DB",
         {{"StdItems-b.DB", "server/Mud2/DB/StdItems.DB"}, {"Monster-a.DB", "server/Mud2/DB/Monster.DB"}},
         paradoxMonster,
         1},
        {"Mir200/Envir/Data",
         {{"cfg_item.xls", "server/Mir200/Envir/Data/cfg_item.xls"},
          {"cfg_monster.xls", "server/Mir200/Envir/Data/cfg_monster.xls"}},
         workbookMonster,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (const auto& [sample, place] : c.tables)
            tree.write(place, bytesOf(sample));
        // One gold line has an amount and one has none, giving exactly one goldWithoutAmount, and
        // the workbook-only item is missing only from the Paradox layout.
        const std::string drops = gbk("1/1 金币 500\r\n1/1 金币\r\n") + "1/10 " + *onlyInWorkbook + "\r\n";
        tree.write("server/Mir200/Envir/MonItems/" + gbkToUtf8(c.monster) + ".txt", drops);
        tree.write("server/Mir200/Envir/MonItems/" + gbkToUtf8(gbk("无此怪物")) + ".txt", gbk("1/1 金币 500\r\n"));
        const CheckResult result = checkServer(tree);
        EXPECT_EQ(result.itemTableProblem, "");
        EXPECT_EQ(result.monsterTableProblem, "");
        EXPECT_GT(result.itemTableNames, 400U);
        EXPECT_GT(result.monsterTableNames, 100U);
        EXPECT_EQ(findingsOf(result, FindingKind::goldWithoutAmount), 1);
        EXPECT_EQ(findingsOf(result, FindingKind::notInItemTable), c.notInItemTable);
        EXPECT_EQ(findingsOf(result, FindingKind::notAMonster), 1);
        // The total is the one gold finding, the one notAMonster and the layout's notInItemTable
        // count, so nothing else may be reported.
        EXPECT_EQ(result.findings.size(), static_cast<std::size_t>(2 + c.notInItemTable));
    }
}

TEST(RunCheck, AStopEndsTheCheckBeforeAnyFile) {
    TempTree tree;
    tree.write("鸡.txt", gbk("0/1 木剑\r\n"));
    std::stop_source stop;
    // Stop is asked before the call, so no file is read and the file's badRate never appears.
    stop.request_stop();
    QuietSink sink;
    const CheckResult result = runCheck({tree.root(), tree.root(), ""}, sink, stop.get_token());
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.findings.empty());
}

}  // namespace
