// The subcommands that edit drop lines (rename, rate, add): what they print, what they write, and their statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/command_run.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

using Result = CommandRun;

// Two tables, one with CR LF and a count, one UTF-8 with LF and no final line end.
void writeTables(const TempTree& tree) {
    // The chicken table is GBK with CR LF and a final line end. Its first line has two spaces and
    // a tab before a count, and its second is a ";" line that the rename leaves as it is.
    tree.write("鸡.txt", gbk("1/100  祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n"));
    // The skeleton table is UTF-8 with LF and no final line end; an add later appends to it
    // without giving it one.
    tree.write("骷髅精灵.txt", "1/10 祝福油\n1/1 金条");
}

// This covers four steps in sequence: a preview, the real rename, the run listed in the log, and
// the undo restoring both files byte for byte.
TEST(EditCommand, RenamePreviewsEachLineThenRenamesAndUndoes) {
    TempTree tree;
    writeTables(tree);
    const std::string chicken = walkedPath(tree, "鸡.txt");
    const std::string skeleton = walkedPath(tree, "骷髅精灵.txt");
    // The preview prints "~ N: before → after" under each file's path, ends with "预览完毕。", writes
    // nothing and offers no --undo.
    const Result preview = runCommand({"rename", "--dry-run", tree.root(), "祝福油", "新祝福油"});
    EXPECT_EQ(preview.status, 0) << preview.err;
    // The walk's order is the system's: each file's lines come with it.
    EXPECT_NE(preview.out.find(chicken + "\n~ 1: 1/100  祝福油\t1 → 1/100  新祝福油\t1\n"), std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find(skeleton + "\n~ 1: 1/10 祝福油 → 1/10 新祝福油\n"), std::string::npos) << preview.out;
    EXPECT_NE(preview.out.find("预览完毕。\n"), std::string::npos) << preview.out;
    EXPECT_EQ(preview.out.find("--undo"), std::string::npos) << preview.out;
    EXPECT_EQ(tree.read("鸡.txt"), gbk("1/100  祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n"));

    // Only the drop line changes. Its two spaces, tab, count, CR LF and GBK stay, and the ";" line
    // keeps the old name.
    const Result run = runCommand({"rename", tree.root(), "祝福油", "新祝福油"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.read("鸡.txt"), gbk("1/100  新祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n"));
    EXPECT_EQ(tree.read("骷髅精灵.txt"), "1/10 新祝福油\n1/1 金条");
    EXPECT_NE(run.out.find("替换完毕。\n"), std::string::npos) << run.out;

    // The real run is logged with action "rename", and --undo on the same root puts back the exact
    // original bytes.
    const Result listed = runCommand({"--list-runs", "--json"});
    EXPECT_NE(listed.out.find("\"action\":\"rename\""), std::string::npos) << listed.out;
    const Result undo = runCommand({"--undo", tree.root()});
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    EXPECT_EQ(tree.read("鸡.txt"), gbk("1/100  祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n"));
    EXPECT_EQ(tree.read("骷髅精灵.txt"), "1/10 祝福油\n1/1 金条");
}

TEST(EditCommand, RateAndAddPrintOneJsonObject) {
    TempTree tree;
    writeTables(tree);
    // The paths are escaped with jsonText because they are compared inside JSON strings.
    const std::string chicken = jsonText(walkedPath(tree, "鸡.txt"));
    const std::string skeleton = jsonText(walkedPath(tree, "骷髅精灵.txt"));
    const Result rate = runCommand({"rate", "--json", "--dry-run", tree.root(), "金币|金条", "x10"});
    EXPECT_EQ(rate.status, 0) << rate.err;
    EXPECT_NE(rate.out.find("\"operation\":\"rate\""), std::string::npos) << rate.out;
    EXPECT_NE(rate.out.find("{\"path\":\"" + chicken +
                            "\",\"line\":3,\"item\":\"金币\",\"before\":\"1/50 金币\",\"after\":\"1/500 金币\"}"),
              std::string::npos)
        << rate.out;
    EXPECT_NE(rate.out.find("{\"path\":\"" + skeleton +
                            "\",\"line\":2,\"item\":\"金条\",\"before\":\"1/1 金条\",\"after\":\"1/10 金条\"}"),
              std::string::npos)
        << rate.out;

    // Only the skeleton's table is chosen; a second add finds the item there already.
    const Result add = runCommand({"add", "--json", tree.root(), "1/500 金币 2", "*骷髅*"});
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_NE(add.out.find("\"changes\":[{\"path\":\"" + skeleton +
                           "\",\"line\":3,\"item\":\"金币\",\"before\":\"\",\"after\":\"1/500 金币 2\"}]"),
              std::string::npos)
        << add.out;
    EXPECT_EQ(tree.read("骷髅精灵.txt"), "1/10 祝福油\n1/1 金条\n1/500 金币 2");
    EXPECT_EQ(tree.read("鸡.txt"), gbk("1/100  祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n"));
    const Result again = runCommand({"add", "--json", tree.root(), "1/500 金币 2", "*骷髅*"});
    // Repeating the same add is refused with status 3, and the file is listed under
    // alreadyDropping.
    EXPECT_EQ(again.status, 3) << again.out;
    EXPECT_NE(again.out.find("\"alreadyDropping\":[\"" + skeleton + "\"]"), std::string::npos) << again.out;
}

// Usage and input errors give 2, an item named by no drop line gives 3, and a change gives 0;
// every case is a dry run or is refused.
TEST(EditCommand, ExitStatuses) {
    TempTree tree;
    writeTables(tree);
    const std::string root = tree.root();
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;  // the start of stderr, when it matters
    } cases[] = {
        {"rename takes three operands", {"rename", root, "祝福油"}, 2, "用法：velmora-clean rename"},
        {"add takes at least two", {"add", root}, 2, "用法：velmora-clean add"},
        {"an edit keeps the format anyway",
         {"rate", "--keep-format", root, "金币", "x2"},
         2,
         "velmora-clean rate: 未知选项 --keep-format"},
        {"no undo through an edit", {"rename", "--undo", root, "a", "b"}, 2, "velmora-clean rename: 未知选项 --undo"},
        {"a bad rate is an input error", {"rate", "--dry-run", root, "金币", "x0"}, 2, ""},
        {"a new name with a blank", {"rename", "--dry-run", root, "金币", "金 币"}, 2, ""},
        {"an item no drop line names", {"rate", "--dry-run", root, "屠龙", "1/2"}, 3, ""},
        {"a change", {"rate", "--dry-run", root, "金币", "/2"}, 0, ""},
    };
    // An empty err compares an empty prefix to itself, so those cases check only the status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = runCommand(c.args);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    }
    // The chicken table is unchanged after every case, including the "a change" case, since it ran
    // as a dry run.
    EXPECT_EQ(tree.read("鸡.txt"), gbk("1/100  祝福油\t1\r\n;1/10 祝福油\r\n1/50 金币\r\n"));
}

// A rate change finds lines it may not change: it leaves them, lists them as the check names them, and does not
// say that nothing was found.
TEST(EditCommand, ARateItCannotChangeIsListedNotMissing) {
    TempTree tree;
    // A rate of 1/0 and one of 1/99999999999 cannot be changed either way; the run gives status 1
    // and writes nothing.
    tree.write("鸡.txt", gbk("1/0 屠龙\r\n1/99999999999 屠龙\r\n"));
    // Each change is tried on the same unchanged file, since neither one writes.
    for (const char* change : {"/2", "x10"}) {
        SCOPED_TRACE(change);
        const Result result = runCommand({"rate", tree.root(), "屠龙", change});
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_EQ(result.out.find("没有找到"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("爆率无效，未修改：2 行"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(walkedPath(tree, "鸡.txt") + ":1: 1/0 屠龙"), std::string::npos) << result.out;
        EXPECT_EQ(tree.read("鸡.txt"), gbk("1/0 屠龙\r\n1/99999999999 屠龙\r\n"));
    }
}

TEST(EditCommand, HelpInBothLanguages) {
    // rfind(prefix, 0) == 0 holds only when the output starts with the prefix.
    const Result english = runCommand({"add", "--help"}, false, Language::english);
    EXPECT_EQ(english.status, 0);
    EXPECT_EQ(english.out.rfind("usage: velmora-clean add [OPTIONS] DIRECTORY \"N/M ITEM [COUNT]\" [MONSTER ...]\n", 0),
              0u)
        << english.out;
    // With no language given, the help comes in Chinese.
    const Result chinese = runCommand({"rate", "--help"});
    EXPECT_EQ(chinese.out.rfind("用法：velmora-clean rate [选项] 目录 物品 爆率\n", 0), 0u) << chinese.out;
    // The English run's sentences are English too.
    TempTree tree;
    writeTables(tree);
    const Result run = runCommand({"rate", "--dry-run", tree.root(), "金币", "x2"}, false, Language::english);
    EXPECT_NE(run.out.find("Rate change: x2"), std::string::npos) << run.out;
}

}  // namespace
