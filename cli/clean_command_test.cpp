/*
 * Tests the velmora-clean command end to end: runCommand takes an argument list, a flag for
 * whether stderr is a terminal and a language, and returns the exit status, stdout and stderr.
 * When no language is passed, the expected texts are Chinese. Each test writes GBK drop files into
 * a TempTree, runs the command and checks the exact output, the exit status and the bytes left on
 * disk. The statuses the tests expect are 0 for a finished run, 1 when files were left alone, 2
 * for refused input or nothing to undo, and 3 when no item matched. Run records build up in one
 * state folder across calls, so the record tests run, list and undo in sequence, and later calls
 * see the earlier records.
 */
#include "cli/clean_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "clean/run_record.h"
#include "sys/tree.h"
#include "testsupport/command_run.h"
#include "testsupport/gbk.h"
#include "testsupport/local_zone.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"
#include "text/text_ops.h"
#include "velmora_version.h"

namespace {

using Result = CommandRun;

// The English usage text, expected whole on stderr after a bad command line and as the start of
// the --help output.
const std::string kUsage =
    "usage: velmora-clean [--dry-run] [--keep-format] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N]\n"
    "                     [--items-db FILE] DIRECTORY ITEMS\n"
    "       velmora-clean --undo [RUN | DIRECTORY]\n"
    "       velmora-clean --list-runs\n"
    "       velmora-clean find [--json] DIRECTORY ITEMS\n"
    "       velmora-clean check [--items-db FILE] [--json] DIRECTORY\n"
    "       velmora-clean rename [OPTIONS] DIRECTORY OLD NEW\n"
    "       velmora-clean rate [OPTIONS] DIRECTORY ITEMS RATE\n"
    "       velmora-clean add [OPTIONS] DIRECTORY \"N/M ITEM [COUNT]\" [MONSTER ...]\n";
// The same usage in Chinese, the language runCommand uses when none is given, so argument errors
// in the Chinese tests end with this text.
const std::string kUsageChinese =
    "用法：velmora-clean [--dry-run] [--keep-format] [--json] [--verbose] [--no-backup] [--keep-runs N] [--jobs N]\n"
    "                    [--items-db 文件] 目录 物品\n"
    "      velmora-clean --undo [记录 | 目录]\n"
    "      velmora-clean --list-runs\n"
    "      velmora-clean find [--json] 目录 物品\n"
    "      velmora-clean check [--items-db 文件] [--json] 目录\n"
    "      velmora-clean rename [选项] 目录 原物品 新物品\n"
    "      velmora-clean rate [选项] 目录 物品 爆率\n"
    "      velmora-clean add [选项] 目录 \"N/M 物品 [数量]\" [怪物 ...]\n";

// Every malformed command line exits with 2, writes nothing to stdout, and prints the usage on
// stderr, with the option's own message first only for an unknown option.
TEST(CleanCommand, RejectsWrongArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // The clean form takes exactly two operands, DIRECTORY and ITEMS, so zero, one and three
    // operands are all refused.
    const Case cases[] = {
        {"no argument", {}, kUsage},
        {"one operand", {"/tmp"}, kUsage},
        {"three operands", {"/tmp", "a", "b"}, kUsage},
        {"an unknown option", {"--force", "/tmp", "a"}, "velmora-clean: unknown option --force\n" + kUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // English is passed so that stderr can be compared with kUsage. The false flag means
        // stderr is not a terminal, so no progress line mixes into it.
        const Result got = runCommand(c.args, false, Language::english);
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, c.err);
    }
}

// Each option reaches the job's own field: JobOptions has several flags in a row, easy to fill out of order.
TEST(CleanCommand, PassesEachOptionToTheJob) {
    // Fields a case leaves out of its designated initializer keep JobOptions' defaults, so the
    // "none" case checks those defaults: keepRecord starts true and only --no-backup turns it off.
    // The last case maps --keep-runs 7 to keepRuns and --jobs 3 to workers.
    const struct {
        const char* name;
        std::vector<std::string> args;
        JobOptions want;
    } cases[] = {
        {"none", {"d", "i"}, {.keepRecord = true}},
        {"--keep-format alone", {"--keep-format", "d", "i"}, {.keepFormat = true, .keepRecord = true}},
        {"--dry-run alone", {"--dry-run", "d", "i"}, {.dryRun = true, .keepRecord = true}},
        {"every one",
         {"--dry-run", "--keep-format", "--no-backup", "--keep-runs", "7", "--jobs", "3", "d", "i"},
         {.dryRun = true, .keepFormat = true, .keepRecord = false, .keepRuns = 7, .workers = 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // parseArguments returns a variant, and the test needs its Settings alternative, which it
        // holds only when the arguments were accepted. Any other alternative fails the case before
        // jobOptionsOf is reached.
        const auto parsed = parseArguments(c.args, Language::english);
        ASSERT_TRUE(std::holds_alternative<Settings>(parsed));
        const JobOptions got = jobOptionsOf(std::get<Settings>(parsed));
        // Each field is compared on its own, so a flag filled into its neighbour's slot fails with
        // that field's name instead of as one unequal struct.
        EXPECT_EQ(got.dryRun, c.want.dryRun);
        EXPECT_EQ(got.keepFormat, c.want.keepFormat);
        EXPECT_EQ(got.keepRecord, c.want.keepRecord);
        EXPECT_EQ(got.keepRuns, c.want.keepRuns);
        EXPECT_EQ(got.workers, c.want.workers);
    }
}

// --help exits with 0, and only the start of its output is compared, so anything printed after the
// usage is left unchecked.
TEST(CleanCommand, AnswersHelpAndVersion) {
    const Result help = runCommand({"--help"}, false, Language::english);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, kUsage.size()), kUsage);
    // --version is answered even when it stands between operands: only the name and version line
    // reach stdout.
    EXPECT_EQ(runCommand({"/x", "--version", "y"}).out, "velmora-clean " VELMORA_VERSION "\n");
}

// Input checks refuse the run with status 2, and without --json their message goes to stdout while
// stderr stays empty.
TEST(CleanCommand, StopsAtTheInputChecks) {
    TempTree tree;
    struct Case {
        const char* name;
        std::string directory;
        std::string items;
        std::string out;
    };
    // A directory of spaces counts as blank, and " | " splits into items that are all blank once
    // trimmed. A last path part that GBK cannot spell is shown with U+FFFD and is not reduced to
    // its existing parent, so the directory is reported missing.
    const Case cases[] = {
        {"blank directory", "   ", "祝福油", "请输入怪物目录\n"},
        {"missing directory", tree.path("missing"), "祝福油", "目录不存在：" + tree.path("missing") + "\n"},
        {"a last name GBK cannot spell is not cut to its parent", tree.root() + "/😀", "祝福油",
         "目录不存在：" + tree.root() + "/\uFFFD\n"},
        {"only blank items", tree.root(), " | ", "没有要删除的物品。\n"},
        {"an item GBK cannot spell", tree.root(), "祝福油|😀", "物品中有 GBK 无法表示的字符：\uFFFD\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runCommand({c.directory, c.items});
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, "");
    }
}

// --items-db names the table to check the items against; one found above the tree serves the same way.
TEST(CleanCommand, ChecksTheItemsAgainstTheItemsTable) {
    TempTree tree;
    // The drop file names 祝福油 and 金币, while the table names 金币 and 木剑, so each source knows one
    // name the other lacks.
    tree.write("MonItems/a.txt", gbk("1/100 祝福油\r\n1/5 金币\r\n"));
    ParadoxTableShape shape;
    shape.names = {gbk("金币"), gbk("木剑")};
    tree.write("items.DB", paradoxTable(shape));
    // cut.DB holds only the first 0x900 bytes of the same table, a prefix the reader must report
    // as incomplete and not read as a smaller table.
    tree.write("cut.DB", paradoxTable(shape).substr(0, 0x900));
    const std::string monItems = tree.path("MonItems");
    const std::string table = tree.path("items.DB");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string line;  // a whole line the output holds
    };
    // 祝福由 is known to neither the tree nor the table, so it alone is listed. A dry run where some
    // items match still exits with 0, the JSON case names only 祝福由 and so matched nothing and
    // exits with 3, and an unreadable named table refuses the run with 2.
    const Case cases[] = {
        {"an item neither the tree nor the table knows",
         {"--dry-run", "--items-db", table, monItems, "祝福油|祝福由|木剑"},
         0,
         "不在物品库中的物品：祝福由"},
        {"the table used",
         {"--dry-run", "--items-db", table, monItems, "祝福油"},
         0,
         "物品库：" + table + "（2 个物品）"},
        {"a table named that is missing",
         {"--items-db", tree.path("none.DB"), monItems, "祝福油"},
         2,
         "物品库无法读取：" + tree.path("none.DB") + "（无法读取）"},
        {"a table named that is cut short",
         {"--items-db", tree.path("cut.DB"), monItems, "祝福油"},
         2,
         "物品库无法读取：" + tree.path("cut.DB") + "（文件不完整）"},
        {"in JSON",
         {"--json", "--dry-run", "--items-db", table, monItems, "祝福由"},
         3,
         "\"itemsNotInItemTable\":[\"祝福由\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runCommand(c.args);
        EXPECT_EQ(got.status, c.status);
        // A refusal too goes to stdout, as the window's message box would say it.
        const std::string line = c.args[0] == "--json" ? c.line : "\n" + c.line + "\n";
        // Prepending "\n" to the output lets a line-framed pattern also match the output's first
        // line. JSON output is one line, so its fragment is searched bare.
        EXPECT_NE(("\n" + got.out).find(line), std::string::npos) << got.out;
    }
    // Found above the tree: the same check, and in English.
    tree.write("DB/StdItems.DB", paradoxTable(shape));
    const Result english = runCommand({"--dry-run", monItems, "祝福由"}, false, Language::english);
    EXPECT_NE(english.out.find("\nItems not in the items table: 祝福由\n"), std::string::npos) << english.out;
    // The table's path is checked in two pieces, the root and the file name, leaving the separator
    // between them unchecked.
    EXPECT_NE(english.out.find("\nItems table: " + tree.root()), std::string::npos) << english.out;
    EXPECT_NE(english.out.find("StdItems.DB (items: 2)\n"), std::string::npos) << english.out;
}

TEST(CleanCommand, ListsFilesLeftAloneAndExitsWithOne) {
    TempTree tree;
    tree.write("ro.txt", gbk("1/100 祝福油\r\n"));
    // Mode 0444 makes the file read-only, so the job leaves it as it was and reports it instead of
    // rewriting it.
    chmod(tree.path("ro.txt").c_str(), 0444);
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        // a.txt is rewritten on each pass because the real run removes its matching line.
        tree.write("a.txt", gbk("1/100 祝福油\r\n"));
        std::vector<std::string> args = {"--no-backup", tree.root(), "祝福油"};
        if (dryRun) args.insert(args.begin(), "--dry-run");
        const Result got = runCommand(args);
        // walkedPath gives each path in the form the walk prints it, so the expected strings match
        // the command's own spelling.
        const std::string ro = walkedPath(tree, "ro.txt");
        const std::string a = walkedPath(tree, "a.txt");
        // The dry run refuses the read-only file as the real run does, and lists what would go from the other.
        const std::string listed = dryRun ? a + "\n- 1: 1/100 祝福油\n" : "";
        const std::string removedLine = dryRun
                                            ? "预览：没有写入任何文件。\n方式：删除匹配的行，并统一空格、换行和编码。\n"
                                              "共检查 2 个文件，其中 1 个文件将删除 1 行。\n祝福油：将删除 1 行\n"
                                            : "方式：删除匹配的行，并统一空格、换行和编码。\n共检查 2 个文件，其中 1 "
                                              "个文件删除了 1 行。\n祝福油：删除 1 行\n";
        const std::string out = got.out;
        const std::string finished = dryRun ? "预览完毕。" : "清理完毕。";
        // Both orders are accepted for the read-only notice and a.txt's listing, since the test
        // does not fix which of the two files is reported first. The end summary is the same
        // either way, and the exit status is 1 because one file was left alone.
        EXPECT_TRUE(out == "! " + ro + " (文件只读)\n" + listed + "处理完成：2 / 2\n" + finished +
                               "\n有 1 个文件未能处理，已保持原样：\n" + ro + "（文件只读）\n" + removedLine ||
                    out == listed + "! " + ro + " (文件只读)\n处理完成：2 / 2\n" + finished +
                               "\n有 1 个文件未能处理，已保持原样：\n" + ro + "（文件只读）\n" + removedLine)
            << out;
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(tree.read("ro.txt"), gbk("1/100 祝福油\r\n"));
    }
}

// a.txt has two matching lines, one after a TAB. clean.txt needs no change, blanks.txt has a
// double space so it would only be reformatted, and npc.txt has no drop-line shape, so it is
// counted as not a drop table.
TEST(CleanCommand, DryRunListsWhatWouldGoAndWritesNothing) {
    TempTree tree;
    const std::string before = gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10\t超级祝福油\r\n");
    tree.write("a.txt", before);
    tree.write("clean.txt", gbk("1/50 苹果\r\n"));
    tree.write("blanks.txt", gbk("1/50  苹果\r\n"));
    tree.write("npc.txt", gbk("checkitem 祝福油 1\r\n"));
    // The counts trace the tree: 4 files are checked, only a.txt would lose lines (2 of them), and
    // blanks.txt is the 1 file only reformatted. Each item gets exactly one line, so 祝福油 does not
    // also take the 超级祝福油 line.
    const std::string summary =
        "处理完成：4 / 4\n预览完毕。\n有 1 个文件不像爆率文件，未作改动：\n" + walkedPath(tree, "npc.txt") +
        "\n预览：没有写入任何文件。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 4 个文件，其中 1 "
        "个文件将删除 2 行。\n"
        "另有 1 个文件将仅调整空格、换行或编码。\n祝福油：将删除 1 行\n超级祝福油：将删除 1 行\n";
    // Each line by its number in the file, as it stands there (the TAB not collapsed).
    const std::string listing = walkedPath(tree, "a.txt") + "\n- 1: 1/100 祝福油\n- 3: 1/10\t超级祝福油\n";
    const Result got = runCommand({"--dry-run", tree.root(), "祝福油|超级祝福油"});
    EXPECT_EQ(got.out, listing + summary);
    EXPECT_EQ(got.status, 0);
    // --verbose names the file that would only be re-formatted too, and the one that is no drop table.
    const Result verbose = runCommand({"--dry-run", "--verbose", tree.root(), "祝福油|超级祝福油"});
    const std::string reformatted = walkedPath(tree, "blanks.txt") + " (仅调整格式)\n";
    const std::string notDropTable = walkedPath(tree, "npc.txt") + " (不像爆率文件)\n";
    // Only the listing before the end lines is taken. Erasing each expected piece from it and
    // requiring nothing to be left lets the three listings come in any order while allowing
    // nothing extra.
    std::string listed = verbose.out.substr(0, verbose.out.find("处理完成"));
    for (const std::string& part : {listing, reformatted, notDropTable}) {
        const std::size_t at = listed.find(part);
        ASSERT_NE(at, std::string::npos) << verbose.out;
        listed.erase(at, part.size());
    }
    EXPECT_EQ(listed, "") << verbose.out;
    // --verbose adds listings only; the end lines are the same as without it.
    EXPECT_EQ(verbose.out.substr(verbose.out.find("处理完成")), summary);
    // A dry run writes nothing, so all three files keep their exact bytes, including the CRLF line
    // ends and the double space.
    EXPECT_EQ(tree.read("a.txt"), before);
    EXPECT_EQ(tree.read("blanks.txt"), gbk("1/50  苹果\r\n"));
    EXPECT_EQ(tree.read("npc.txt"), gbk("checkitem 祝福油 1\r\n"));
}

// A run where no item matches exits with 3 and names the missing items. One matching item is
// enough for 0, and the rest are then listed as items that matched no line.
TEST(CleanCommand, ARunThatMatchedNothingExitsWithThree) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    struct Case {
        const char* name;
        std::string items;
        int status;
        std::string out;
    };
    // The second case shows that items are trimmed: " 金条 | 祝福油 " is read as 金条 and 祝福油.
    const Case cases[] = {
        {"an item that is nowhere", "金条", 3,
         "处理完成：1 / "
         "1\n没有找到要删除的物品：金条\n清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 1 "
         "个文件，其中 0 个文件删除了 0 行。\n"},
        {"blanks around the items", " 金条 | 祝福油 ", 0,
         "处理完成：1 / 1\n清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 1 个文件，其中 1 "
         "个文件删除了 1 行。\n祝福油：删除 1 "
         "行\n未匹配任何行的物品：金条\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runCommand({"--no-backup", tree.root(), c.items});
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.out);
    }
    // Only the second case removed a line, so after both runs a.txt has just the 苹果 line.
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));
}

// An item no drop line names gets the names one character away, from the tree and the items table, in the
// summary and in the JSON report; the exit status stays that of a run that matched nothing.
TEST(CleanCommand, SuggestsTheNearestNamesForAnItemFoundNowhere) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n1/50 金币\r\n"));
    // 祝福由 is one character from 祝福油 and 金条 is one from 金币, but no name in the tree is near 铜矿,
    // which therefore gets no suggestion line at all.
    const Result text = runCommand({"--dry-run", tree.root(), "祝福由|金条|铜矿"});
    EXPECT_EQ(text.status, 3);
    EXPECT_NE(text.out.find("祝福由：是不是要找：祝福油？\n金条：是不是要找：金币？\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("铜矿："), std::string::npos) << "nothing is near 铜矿";
    // Here 苹果 matches, so the status is 0, yet the suggestions object still carries the one item
    // found nowhere.
    const Result json = runCommand({"--dry-run", "--json", tree.root(), "祝福由|苹果"});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"suggestions\":{\"祝福由\":[\"祝福油\"]}"), std::string::npos) << json.out;
    EXPECT_EQ(tree.read("a.txt"), gbk("1/100 祝福油\r\n1/50 苹果\r\n1/50 金币\r\n"));
}

// A folder that holds MonItems is most likely one too high: the run goes as asked, with a warning in its
// summary and its JSON report, and its exit status unchanged. MonItems itself (any case) gets none.
TEST(CleanCommand, WarnsOfAFolderThatHoldsMonItems) {
    TempTree tree;
    tree.write("Envir/MonItems/a.txt", gbk("1/100 祝福油\r\n"));
    tree.write("Envir/npc.txt", gbk("1/100 祝福油\r\n"));
    const std::string envir = tree.path("Envir");
    const Result text = runCommand({"--dry-run", envir, "祝福油"});
    EXPECT_EQ(text.status, 0);
    // kPathSeparator builds the suggested path the way the command prints it on the platform.
    const std::string monItems = envir + kPathSeparator + "MonItems";
    EXPECT_NE(text.out.find("提醒：这里有 MonItems 文件夹，要改用它吗？" + monItems + "\n"), std::string::npos)
        << text.out;
    const Result json = runCommand({"--dry-run", "--json", envir, "祝福油"});
    EXPECT_EQ(json.status, 0);
    // jsonText escapes the path as a JSON string holds it, so a path with backslashes still
    // matches.
    EXPECT_NE(json.out.find("\"warnings\":[\"这里有 MonItems 文件夹，要改用它吗？" + jsonText(monItems) + "\"]"),
              std::string::npos)
        << json.out;
    // Pointing at MonItems itself gives no warning.
    const Result inside = runCommand({"--dry-run", tree.path("Envir/MonItems"), "祝福油"});
    EXPECT_EQ(inside.out.find("MonItems 文件夹"), std::string::npos);
    // The find subcommand gives the same warning, so the check is not limited to the clean run.
    const Result found = runCommand({"find", envir, "祝福油"});
    EXPECT_EQ(found.status, 0);
    EXPECT_NE(found.out.find("提醒：这里有 MonItems 文件夹"), std::string::npos) << found.out;
}

// A subfolder whose drop tables repeat most of the top level's monster names is named as a likely backup,
// until --exclude leaves it out; a folder of other monsters is no backup.
TEST(CleanCommand, NamesASubfolderThatLooksLikeABackup) {
    TempTree tree;
    // B repeats three of the four top-level names (b.TXT counts despite its upper-case extension),
    // while 洞穴 holds only 蛇, a name the top level lacks.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "B/a.txt", "B/b.TXT", "B/c.txt", "洞穴/蛇.txt"})
        tree.write(name, gbk("1/100 祝福油\r\n"));
    const std::string warning = "提醒：子文件夹 B 中有 3 个与上层同名的爆率文件，可能是备份\n";
    const Result warned = runCommand({"--dry-run", tree.root(), "祝福油"});
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.out.find(warning), std::string::npos) << warned.out;
    EXPECT_EQ(warned.out.find("洞穴 中有"), std::string::npos) << warned.out;
    // With B excluded, the 5 files checked are a, b, c and d at the top plus 洞穴/蛇.txt.
    const Result excluded = runCommand({"--dry-run", "--exclude", "B", tree.root(), "祝福油"});
    EXPECT_EQ(excluded.out.find("可能是备份"), std::string::npos) << excluded.out;
    EXPECT_NE(excluded.out.find("共检查 5 个文件"), std::string::npos) << excluded.out;
}

TEST(CleanCommand, JsonGivesTheSummaryForScripts) {
    TempTree tree;
    // a.txt matches, b.txt only has a double space, and ro.txt holds the quoted name but is
    // read-only. So there is 1 file with a line removed, 1 only reformatted and 1 left alone,
    // giving exit status 1.
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    tree.write("b.txt", gbk("1/50  苹果\r\n"));
    tree.write("ro.txt", gbk("1/100 \"祝福油\"\r\n"));
    chmod(tree.path("ro.txt").c_str(), 0444);
    const Result got = runCommand({"--json", "--no-backup", tree.root(), "祝福油|\"祝福油\"|金条"});
    EXPECT_EQ(got.status, 1);
    // The whole report is compared, so its key order and every empty field are fixed. runFolder is
    // empty because --no-backup keeps no record, and the reason stays Chinese as the JSON text
    // does in either language.
    EXPECT_EQ(got.out,
              "{\"dryRun\":false,\"keepFormat\":false,\"stopped\":false,\"filesChecked\":3,"
              "\"filesWithLinesRemoved\":1,\"linesRemoved\":1,\"filesOnlyReformatted\":1,\"runFolder\":\"\","
              "\"leftAlone\":[{\"path\":" +
                  ("\"" + jsonText(walkedPath(tree, "ro.txt")) + "\"") +
                  ",\"reason\":\"文件只读\"}],\"notDropTables\":[],\"linesRemovedPerItem\":{\"祝福油\":1,"
                  "\"\\\"祝福油\\\"\":0,"
                  "\"金条\":0},\"itemsWithoutMatch\":[\"\\\"祝福油\\\"\",\"金条\"],\"itemTable\":\"\","
                  "\"itemTableProblem\":\"\",\"itemsNotInItemTable\":[],\"suggestions\":{},\"emptiedGroups\":[],"
                  "\"operation\":\"remove\",\"changes\":[],\"alreadyDropping\":[],\"newItemNotInItemTable\":\"\","
                  "\"unchangeable\":[],\"excluded\":[],\"warnings\":[]}\n");
    EXPECT_EQ(got.err, "");
    // An input check still says why, on stderr, and prints no JSON.
    const Result refused = runCommand({"--json", tree.path("missing"), "祝福油"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "目录不存在：" + tree.path("missing") + "\n");
}

TEST(CleanCommand, RedrawsOneProgressLineOnATerminal) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    tree.write("sub/b.txt", gbk("1/100 苹果\r\n"));
    // The true flag makes stderr act as a terminal. The progress line then goes to stderr, and
    // stdout gets only the end lines.
    const Result got = runCommand({"--no-backup", tree.root(), "祝福油"}, true);
    // Each redraw returns the cursor with \r and clears the line with ESC [K before writing. After
    // the last count the line is cleared once more, so nothing is left on the terminal line.
    EXPECT_EQ(got.err, "\r\x1b[K正在处理第：1 / 2\r\x1b[K正在处理第：2 / 2\r\x1b[K处理完成：2 / 2\r\x1b[K");
    EXPECT_EQ(got.out,
              "处理完成：2 / 2\n清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 2 个文件，其中 1 "
              "个文件删除了 1 行。\n祝福油：删除 1 行\n");
    EXPECT_EQ(got.status, 0);
}

}  // namespace

namespace {

// The line of `text` that starts with `prefix`, without the prefix, or "".
std::string lineAfter(const std::string& text, const std::string& prefix) {
    const std::size_t at = text.find("\n" + prefix);
    if (at == std::string::npos) return {};
    const std::size_t start = at + 1 + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
}

TEST(CleanCommand, KeepsARecordThatUndoTakesBack) {
    TempTree tree;
    const std::string before = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    tree.write("a.txt", before);
    tree.write("sub/b.txt", before);
    // Without --no-backup the run keeps a record and prints both the undo command and the record's
    // folder.
    const Result run = runCommand({tree.root(), "祝福油"});
    EXPECT_EQ(run.status, 0);
    const std::string name = lineAfter(run.out, "撤销本次清理：velmora-clean --undo ");
    // isRunName checks that the text after the undo hint has the form of a record name, so an
    // empty or malformed hint fails here.
    ASSERT_TRUE(isRunName(name)) << run.out;
    EXPECT_NE(lineAfter(run.out, "运行记录：").find(name), std::string::npos) << run.out;
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));

    const Result listed = runCommand({"--list-runs"});
    EXPECT_EQ(listed.status, 0);
    // The listing gives the name, two spaces and the details, and then shows the tree, the items,
    // and the counts of both files and both lines.
    EXPECT_NE(listed.out.find(name + "  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(tree.root() + "  祝福油  2 个文件  2 行"), std::string::npos) << listed.out;

    // By the folder: its latest run.
    const Result undone = runCommand({"--undo", tree.root()});
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    // Undo restores both files, including the one in the subfolder, and prints its own record
    // line.
    EXPECT_TRUE(undone.out.starts_with("撤销完毕。\n已恢复 2 个文件。\n运行记录：")) << undone.out;
    EXPECT_EQ(tree.read("a.txt"), before);
    EXPECT_EQ(tree.read("sub/b.txt"), before);

    // The undo is a run of its own: undone by its name, the files are clean again.
    const std::string undoName = lineAfter("\n" + undone.out, "运行记录：");
    // Undoing the undo puts the cleaned content back, which shows that an undo keeps a record that
    // can be taken back like any run.
    const Result redone = runCommand({"--undo", undoName.substr(undoName.find_last_of("/\\") + 1)});
    EXPECT_EQ(redone.status, 0) << redone.out << redone.err;
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));
}

TEST(CleanCommand, UndoOfAFolderGoesFurtherBackEachTime) {
    TempTree tree;
    const std::string a = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    const std::string b = gbk("1/100 金币\r\n1/50 苹果\r\n");
    tree.write("a.txt", a);
    // The first run cleans only a.txt. b.txt and c.txt are written after it, so the second run is
    // the only one that touches them.
    ASSERT_EQ(runCommand({tree.root(), "祝福油"}).status, 0);
    tree.write("b.txt", b);
    tree.write("c.txt", b);
    ASSERT_EQ(runCommand({tree.root(), "金币"}).status, 0);
    const std::string edited = gbk("1/9 新的一行\r\n");
    // c.txt is changed after the second run, so its undo must refuse to overwrite it.
    tree.write("c.txt", edited);

    // The latest run: c.txt was changed since, so it stays, is named, and the undo exits with 1.
    const Result latest = runCommand({"--undo", tree.root()});
    EXPECT_EQ(latest.status, 1) << latest.out << latest.err;
    EXPECT_NE(latest.out.find(walkedPath(tree, "c.txt") + "（清理后已被改动）"), std::string::npos) << latest.out;
    EXPECT_EQ(tree.read("b.txt"), b);
    EXPECT_EQ(tree.read("c.txt"), edited);
    // Then the run before it, never the undo just made.
    const Result earlier = runCommand({"--undo", tree.root()});
    EXPECT_EQ(earlier.status, 0) << earlier.out << earlier.err;
    EXPECT_EQ(tree.read("a.txt"), a);
    EXPECT_EQ(tree.read("b.txt"), b);
    // Both cleaning runs are now taken back, and the undo runs themselves are skipped, so the
    // third undo of the folder finds nothing and exits with 2.
    const Result none = runCommand({"--undo", tree.root()});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "没有可撤销的运行记录：" + tree.root() + "\n");
}

TEST(CleanCommand, UndoOfAFolderTakesOnlyARunOfThatFolderAtThatPlace) {
    TempTree tree;
    tree.write("x/a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    ASSERT_EQ(runCommand({tree.path("x"), "祝福油"}).status, 0);
    // The same folder moved: another place, so its record is no longer the one of the folder named.
    std::filesystem::rename(std::filesystem::u8path(tree.path("x")), std::filesystem::u8path(tree.path("y")));
    // The record belongs to the folder's old place, so undo by the new path finds no run, and the
    // file stays cleaned.
    const Result undone = runCommand({"--undo", tree.path("y")});
    EXPECT_EQ(undone.status, 2);
    EXPECT_EQ(undone.err, "没有可撤销的运行记录：" + tree.path("y") + "\n");
    EXPECT_EQ(tree.read("y/a.txt"), gbk("1/50 苹果\r\n"));
}

TEST(CleanCommand, KeepRunsKeepsTheNewestOfEachTree) {
    TempTree one;
    TempTree two;
    std::vector<std::string> names;
    // The trees are used in the order one, two, one. The 苹果 suffix taken from names.size() gives
    // each run's file different content.
    for (const TempTree* tree : {&one, &two, &one}) {
        tree->write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果" + std::to_string(names.size()) + "\r\n"));
        const Result run = runCommand({"--keep-runs", "1", tree->root(), "祝福油"});
        ASSERT_EQ(run.status, 0) << run.err;
        names.push_back(lineAfter(run.out, "撤销本次清理：velmora-clean --undo "));
    }
    const Result listed = runCommand({"--list-runs"});
    // With --keep-runs 1, tree one's third run removes its first record, while tree two's only
    // record is kept because the count applies per tree.
    EXPECT_EQ(listed.out.find(names[0]), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(names[1] + "  "), std::string::npos) << "the other tree's only record: " << listed.out;
    EXPECT_NE(listed.out.find(names[2] + "  "), std::string::npos) << listed.out;
}

// Every text of the terminal in both languages, from the same runs: the job's sentences and reasons through
// the end lines, the command's own words, and the JSON that stays as it is.
TEST(CleanCommand, SpeaksTheLanguageItIsGiven) {
    TempTree tree;
    tree.write("ro.txt", gbk("1/100 祝福油\r\n"));
    chmod(tree.path("ro.txt").c_str(), 0444);
    const std::string ro = walkedPath(tree, "ro.txt");
    const struct {
        Language language;
        std::string run;
        std::string usage;
        std::string undone;
        std::string listed;
        std::string nothingToUndo;
    } cases[] = {
        {Language::chinese,
         "! " + ro + " (文件只读)\n处理完成：2 / 2\n清理完毕。\n有 1 个文件未能处理，已保持原样：\n" + ro +
             "（文件只读）\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 2 个文件，其中 1 个文件删除了 1 "
             "行。\n祝福油：删除 1 行\n未匹配任何行的物品：金条\n",
         kUsageChinese, "撤销完毕。\n已恢复 1 个文件。\n运行记录：", "  祝福油|金条  1 个文件  1 行",
         "没有可撤销的运行记录：" + tree.root() + "\n"},
        {Language::english,
         "! " + ro +
             " (read-only)\nProcessed: 2 / 2\nCleaning finished.\n"
             "Files that could not be processed, left as they were: 1\n" +
             ro +
             " (read-only)\nMode: the matching lines are removed, and blanks, line ends and encoding are made "
             "uniform.\nFiles checked: 2, with lines removed: 1, lines removed: 1.\n祝福油: lines removed: 1\n"
             "Items that matched no line: 金条\n",
         kUsage, "Undo finished.\nFiles restored: 1.\nRun record: ", "  祝福油|金条  1 files  1 lines",
         "No run to take back on: " + tree.root() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language == Language::chinese ? "Chinese" : "English");
        // Each call goes through this lambda so that every command in a case uses that case's
        // language.
        const auto run = [&c](const std::vector<std::string>& args) { return runCommand(args, false, c.language); };
        EXPECT_TRUE(run({"--help"}).out.starts_with(c.usage));
        // A single operand is a bad command line, so stderr holds just the usage in that language.
        EXPECT_EQ(run({"only-one"}).err, c.usage);

        // a.txt is rewritten because each run below removes its 祝福油 line again.
        tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
        // The status is 1 because ro.txt is left alone, and 金条 matches nothing, so it is listed
        // after the per-item counts.
        const Result cleaned = run({"--no-backup", tree.root(), "祝福油|金条"});
        EXPECT_EQ(cleaned.status, 1);
        EXPECT_EQ(cleaned.out, c.run);

        // A script reads the same JSON under any locale.
        tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
        // The reason in the JSON stays the Chinese text under either language.
        EXPECT_NE(run({"--json", "--dry-run", tree.root(), "祝福油"}).out.find("\"reason\":\"文件只读\""),
                  std::string::npos);

        // This run keeps a record, which the listing and the undo below rely on.
        ASSERT_EQ(run({tree.root(), "祝福油|金条"}).status, 1);
        EXPECT_NE(run({"--list-runs"}).out.find(tree.root() + c.listed), std::string::npos);
        const Result undone = run({"--undo", tree.root()});
        EXPECT_EQ(undone.status, 0) << undone.err;
        EXPECT_TRUE(undone.out.starts_with(c.undone)) << undone.out;
        // The run found for the folder is named: its record, when it started, what it did, its items.
        const std::vector<std::string> names = listRunNames();
        ASSERT_GE(names.size(), 2u) << "the run and its undo";
        EXPECT_NE(undone.out.find(std::string(c.language == Language::chinese ? "撤销的运行：" : "Run taken back: ") +
                                  names.at(1) + "  "),
                  std::string::npos)
            << undone.out;
        // The undone run's line ends with its action and its items, in the case's language.
        EXPECT_TRUE(undone.out.ends_with(c.language == Language::chinese ? ")  清理  祝福油|金条\n"
                                                                         : ")  clean  祝福油|金条\n"))
            << undone.out;
        // A second undo of the folder finds nothing: the clean is already taken back, and the undo
        // is not taken back by folder.
        EXPECT_EQ(run({"--undo", tree.root()}).err, c.nothingToUndo);
    }
}

// --list-runs gives each run its state, in both languages and as JSON, from the records alone: how far a
// stopped run got, a run killed before its end, and the files its undos put back.
TEST(CleanCommand, ListRunsShowsEachRunsState) {
    TempTree state;
    // StateFolder points the records at this temporary folder, so the listing sees only the
    // records written below.
    const StateFolder stateFolder(state.root());
    const auto record = [&state](const std::string& name, const std::vector<std::string>& files,
                                 const std::string& tail, const std::string& undoOf = "") {
        // The manifest is tab-separated text. Its header gives the tree, its place and identity,
        // the start and the run it undoes (empty for a clean). Each file line holds the name in
        // hex, a mode, two 64-character hashes, the lines removed and the full path, and the tail
        // supplies any progress and end lines.
        std::string manifest =
            "velmora-run-record\t1\ntree\t/srv/m\ntree-location\t2f\ntree-identity\t1:2\nstarted\t"
            "2026-12-01 08:00:00\nundo-of\t" +
            undoOf + "\nitem\t祝福油\n";
        for (const std::string& file : files)
            manifest += "file\t" + hexOf(systemNameOf(file)) + "\t0644\t" + std::string(64, '0') + "\t" +
                        std::string(64, '1') + "\t1\t/srv/m/" + file + "\n";
        state.write("velmora/runs/" + name + "/manifest.txt", manifest + tail);
    };
    const std::string complete = "progress\t3\t3\nend\tcomplete\n";
    // Times a person reads are local with their offset: in Shanghai, eight hours after the names' UTC.
    const LocalZone shanghai("CST-8");
    // The records are, in order: complete; stopped at 5303 of 31350; with no end line at all; two
    // files, one of which the undo after it restores; complete and then fully undone by the last
    // record.
    record("20261201-000001.000Z-000001", {"a.txt"}, complete);
    record("20261201-000002.000Z-000002", {"a.txt"}, "progress\t5303\t31350\nend\tstopped\n");
    record("20261201-000003.000Z-000003", {"a.txt"}, "");
    record("20261201-000004.000Z-000004", {"a.txt", "b.txt"}, complete);
    record("20261201-000005.000Z-000005", {"a.txt"}, complete, "20261201-000004.000Z-000004");
    record("20261201-000006.000Z-000006", {"a.txt"}, complete);
    record("20261201-000007.000Z-000007", {"a.txt"}, complete, "20261201-000006.000Z-000006");
    const struct {
        Language language;
        std::vector<std::pair<std::string, std::string>> lines;  // the line of each run: how it starts, ends
    } cases[] = {
        {Language::chinese,
         {{"20261201-000001.000Z-000001  2026-12-01 08:00 (UTC+8)  清理  /srv/m  祝福油  1 个文件  1 行  ", "完成"},
          {"20261201-000002.000Z-000002  ", "  中断（已处理 5303 / 31350）"},
          {"20261201-000003.000Z-000003  ", "  中断"},
          {"20261201-000004.000Z-000004  ", "  2 个文件  2 行  部分撤销"},
          {"20261201-000005.000Z-000005  2026-12-01 08:00 (UTC+8)  撤销  ", "  完成  撤销 20261201-000004.000Z-000004"},
          {"20261201-000006.000Z-000006  ", "  已撤销"}}},
        {Language::english,
         {{"20261201-000001.000Z-000001  2026-12-01 08:00 (UTC+8)  clean  /srv/m  祝福油  1 files  1 lines  ",
           "complete"},
          {"20261201-000002.000Z-000002  ", "  interrupted (processed 5303 / 31350)"},
          {"20261201-000003.000Z-000003  ", "  interrupted"},
          {"20261201-000004.000Z-000004  ", "  partly undone"},
          {"20261201-000005.000Z-000005  2026-12-01 08:00 (UTC+8)  undo  ",
           "  complete  undoes 20261201-000004.000Z-000004"},
          {"20261201-000006.000Z-000006  ", "  undone"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language == Language::chinese ? "Chinese" : "English");
        const Result listed = runCommand({"--list-runs"}, false, c.language);
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::vector<std::string> lines;
        std::istringstream in(listed.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The two interrupted runs list the file each replaced, with the lines it lost there.
        ASSERT_EQ(lines.size(), 9u) << listed.out;
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             c.language == Language::chinese ? "    /srv/m/a.txt（删除 1 行）"
                                                             : "    /srv/m/a.txt (lines removed: 1)"),
                  2)
            << listed.out;
        // The newest record comes first.
        EXPECT_TRUE(lines[0].starts_with("20261201-000007")) << "newest first: " << listed.out;
        for (const auto& [start, end] : c.lines) {
            const std::string& begins = start;  // a binding of its own: clang 14 captures no structured binding
            const auto line =
                std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(begins); });
            ASSERT_NE(line, lines.end()) << start << "\n" << listed.out;
            EXPECT_TRUE(line->ends_with(end)) << *line;
        }
    }
    // In JSON the start time is the UTC time the name carries, and the run without an end line is
    // "killed", with null counts where the text form shows none.
    const Result json = runCommand({"--list-runs", "--json"}, false, Language::english);
    EXPECT_EQ(json.status, 0);
    for (const std::string& part :
         {std::string(
              "[{\"name\":\"20261201-000007.000Z-000007\",\"started\":\"2026-12-01T00:00:07.000Z\",\"tree\":\"/srv/m\","
              "\"action\":\"undo\",\"undoOf\":\"20261201-000006.000Z-000006\",\"items\":[\"祝福油\"],"
              "\"files\":1,\"linesRemoved\":1,\"state\":\"complete\",\"filesDone\":3,\"filesTotal\":3}"),
          std::string("\"state\":\"stopped\",\"filesDone\":5303,\"filesTotal\":31350}"),
          std::string("\"state\":\"killed\",\"filesDone\":null,\"filesTotal\":null}"),
          std::string("\"state\":\"partlyUndone\""), std::string("\"state\":\"undone\"")})
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
    // The records form one JSON array on a single line.
    EXPECT_TRUE(json.out.ends_with("}]\n"));
}

TEST(CleanCommand, UndoSaysWhenThereIsNothingToTakeBack) {
    TempTree tree;
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"a folder without runs", {"--undo", tree.root()}, "没有可撤销的运行记录：" + tree.root() + "\n"},
        {"a record that is not there", {"--undo", "20200101-000000-000a"}, "找不到运行记录：20200101-000000-000a\n"},
        {"--keep-runs needs a count",
         {"--keep-runs", "0", tree.root(), "a"},
         "velmora-clean: --keep-runs 需要 1 到 100000 之间的数\n" + kUsageChinese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runCommand(c.args);
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.err, c.err);
    }
}

}  // namespace

namespace {

// Every file of the tree by its relative name, for comparing two trees byte for byte.
std::map<std::string, std::string> filesOf(const TempTree& tree) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::u8path(tree.root());
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::u8string name = it->path().lexically_relative(root).generic_u8string();
        // The u8string is copied byte for byte into a std::string, which tree.read takes as a
        // relative name.
        files[std::string(name.begin(), name.end())] = tree.read(std::string(name.begin(), name.end()));
    }
    return files;
}

// The output with the tree's own root taken out, so that two trees' outputs compare.
std::string withoutRoot(std::string text, const std::string& root) {
    // Every occurrence is replaced, so a root printed several times is masked in each place.
    for (std::size_t at; (at = text.find(root)) != std::string::npos;)
        text.replace(at, root.size(), "<root>");
    return text;
}

// A tree with drop files of every kind the rewrite meets, in many folders.
void writeMixedTree(const TempTree& tree) {
    // Eight kinds of content are used: GBK lines with matches, a clean file, a TAB with a count,
    // raw byte strings, an empty file, and lone carriage returns with a blank line.
    const std::string kinds[] = {
        gbk("1/100 祝福油\r\n1/50 苹果\r\n"),
        gbk("1/50 苹果\r\n"),
        gbk("1/50\t苹果\r\n1/10 超级祝福油 2\r\n"),
        "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\n1/50 \xE8\x8B\xB9\xE6\x9E\x9C\n",
        std::string("\xFF\xFE"
                    "1\0 \0?\0",
                    8),
        "",
        "\xEF\xBB\xBF"
        "1/1 \xFF\r\n",
        gbk("1/1 苹果\r1/1 祝福油\r\n\n"),
    };
    // Over 40 folders of 8 files, (folder + i) % 8 gives each folder every kind once, and each
    // kind sits at a different name in each folder. Every file 3 takes the upper-case .TXT
    // extension.
    for (int folder = 0; folder < 40; ++folder)
        for (int i = 0; i < 8; ++i)
            tree.write("f" + std::to_string(folder) + "/" + std::to_string(i) + (i == 3 ? ".TXT" : ".txt"),
                       kinds[static_cast<std::size_t>((folder + i) % 8)]);
    // A directory named like a drop file, which the walk must not read as one.
    tree.mkdir("f7/folder.txt");
}

// What a run kept in its record, as text that compares across trees and times: each replaced file's manifest
// entry, by path (the manifest is a journal, in the order the workers kept the files), and the lines it lost.
std::string recordOf(const std::string& name, const std::string& root) {
    // The text starts with the end state, the progress and the line total, and a missing manifest
    // yields a fixed string instead of a throw.
    const std::optional<RunManifest> manifest = readRunManifest(name);
    if (!manifest) return "no manifest";
    std::string text = "ended " + manifest->ended + ", " + std::to_string(manifest->filesDone) + " / " +
                       std::to_string(manifest->filesTotal) + ", lines " + std::to_string(manifest->linesRemoved) +
                       "\n";
    std::vector<std::string> entries;
    for (const RecordedFile& file : manifest->files)
        entries.push_back(withoutRoot(file.path, root) + " " + std::to_string(file.mode) + " " + file.oldHash + " " +
                          file.newHash + " " + std::to_string(file.linesRemoved) + "\n");
    // Entries are sorted because the manifest keeps the order the workers finished in, which
    // differs between worker counts.
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries)
        text += entry;
    const auto lines = readRemovedLines(name);
    // The removed lines follow, per file: line number, item index, the old text and what it
    // became.
    if (!lines) return text + "no removed lines";
    for (const CleanedFile& file : *lines) {
        text += withoutRoot(file.path, root) + ":\n";
        for (const RemovedLine& line : file.lines)
            text += std::to_string(line.number) + " " + std::to_string(line.item) + " " + line.text + " -> " +
                    line.after + "\n";
    }
    return text;
}

// Whatever the number of workers, a run gives the same bytes, the same report and the same record: every kind
// of run over the same tree with 1, 2, 8 and 16 of them. (The whole suite runs with the default and with eight;
// this table is where one and two are held to the same result.)
TEST(CleanCommand, AnyNumberOfWorkersGivesTheSameBytesReportAndRecord) {
    struct Case {
        const char* name;
        std::vector<std::string> options;  // before the tree
        std::vector<std::string> operands;  // after it
    };
    const Case cases[] = {
        {"a dry run, every file told", {"--dry-run", "--verbose"}, {"祝福油|超级祝福油|金条"}},
        {"a run with its record", {"--verbose"}, {"祝福油|超级祝福油|金条"}},
        {"a run cutting lines out only", {"--keep-format"}, {"祝福油|超级祝福油|金条"}},
        {"a run's JSON report", {"--json"}, {"祝福油|超级祝福油|金条"}},
        {"a rename", {"rename"}, {"苹果", "香蕉"}},
        {"a rate change", {"rate", "--json"}, {"苹果|超级祝福油", "x10"}},
    };
    const std::string runLine = "--undo ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string firstOut;
        std::map<std::string, std::string> firstFiles;
        std::string firstRecord;
        int firstStatus = -1;
        // Each worker count gets a fresh state folder and tree, so every run starts from the same
        // bytes and sees no earlier record.
        for (const int workers : {1, 2, 8, 16}) {
            SCOPED_TRACE("workers: " + std::to_string(workers));
            TempTree state;
            const StateFolder isolated(state.root());
            TempTree tree;
            writeMixedTree(tree);
            std::vector<std::string> args = c.options;
            // rename and rate are subcommands, so --jobs must follow the subcommand word. For
            // "rate" the arguments become rate --jobs 2 --json ROOT 苹果|超级祝福油 x10.
            const bool edit = args.front() == "rename" || args.front() == "rate";
            args.insert(args.begin() + (edit ? 1 : 0), {"--jobs", std::to_string(workers)});
            args.push_back(tree.root());
            args.insert(args.end(), c.operands.begin(), c.operands.end());
            const Result got = runCommand(args);
            const std::vector<std::string> runs = listRunNames();
            // Both roots as printed, and as a JSON string holds them (a Windows path's backslashes doubled).
            std::string out = got.out;
            // Both roots are masked in their printed and JSON-escaped forms, since a JSON string
            // spells a Windows path with doubled backslashes.
            for (const std::string& root : {tree.root(), state.root()})
                out = withoutRoot(withoutRoot(out, root), jsonText(root));
            // The record is read before the names are masked, and its paths are made relative to
            // the tree.
            std::string record = runs.empty() ? "no record" : recordOf(runs.front(), tree.root());
            // The record's name and the run's time are the run's own.
            for (const std::string& name : runs)
                for (std::size_t at; (at = out.find(name)) != std::string::npos;)
                    out.replace(at, name.size(), "<run>");
            // A dry run keeps no record, and every other case keeps exactly one.
            EXPECT_EQ(runs.size(), c.options.front() == "--dry-run" ? 0u : 1u);
            // The one-worker run is the reference that the 2, 8 and 16 worker runs must equal in
            // status, output, files and record.
            if (workers == 1) {
                firstStatus = got.status;
                firstOut = out;
                firstFiles = filesOf(tree);
                firstRecord = record;
                // In the verbose cases the mixed tree must give at least one left-alone line, so
                // the comparison covers that path too.
                if (c.options.back() == "--verbose") {
                    EXPECT_NE(out.find("! "), std::string::npos) << "the tree has files left alone too\n" << out;
                }
                continue;
            }
            EXPECT_EQ(got.status, firstStatus);
            EXPECT_EQ(out, firstOut);
            EXPECT_EQ(filesOf(tree), firstFiles);
            EXPECT_EQ(record, firstRecord);
        }
    }
}

}  // namespace
