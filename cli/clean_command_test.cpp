#include "cli/clean_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sys/file_services.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "velmora_version.h"

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result runInProcess(const std::vector<std::string>& args, bool errIsTerminal = false) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCleanCommand(args, out, err, errIsTerminal);
    return {status, out.str(), err.str()};
}

// A file's path as the walk prints it: the tree's root joined with the platform's separator.
std::string walkedPath(const TempTree& tree, const std::string& name) {
    return tree.root() + kPathSeparator + name;
}

const std::string kUsage = "usage: velmora-clean [--dry-run] DIRECTORY ITEMS\n";

TEST(CleanCommand, RejectsWrongArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"no argument", {}, kUsage},
        {"one operand", {"/tmp"}, kUsage},
        {"three operands", {"/tmp", "a", "b"}, kUsage},
        {"an unknown option", {"--force", "/tmp", "a"}, "velmora-clean: unknown option --force\n" + kUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runInProcess(c.args);
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, c.err);
    }
}

TEST(CleanCommand, AnswersHelpAndVersion) {
    const Result help = runInProcess({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, kUsage.size()), kUsage);
    EXPECT_EQ(runInProcess({"/x", "--version", "y"}).out, "velmora-clean " VELMORA_VERSION "\n");
}

TEST(CleanCommand, StopsAtTheInputChecks) {
    TempTree tree;
    struct Case {
        const char* name;
        std::string directory;
        std::string items;
        std::string out;
    };
    const Case cases[] = {
        {"blank directory", "   ", "祝福油", "请输入怪物目录\n"},
        {"missing directory", tree.path("missing"), "祝福油", "目录不存在：" + tree.path("missing") + "\n"},
        {"a last name GBK cannot spell is not cut to its parent", tree.root() + "/😀", "祝福油",
         "目录不存在：" + tree.root() + "/\uFFFD\uFFFD\n"},
        {"only blank items", tree.root(), " | ", "没有要删除的物品。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runInProcess({c.directory, c.items});
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, "");
    }
}

TEST(CleanCommand, ListsFilesLeftAloneAndExitsWithOne) {
    TempTree tree;
    tree.write("ro.txt", gbk("1/100 祝福油\r\n"));
    chmod(tree.path("ro.txt").c_str(), 0444);
    const Result got = runInProcess({tree.root(), "祝福油"});
    const std::string path = walkedPath(tree, "ro.txt");
    EXPECT_EQ(got.out, "! " + path + " (文件只读)\n处理完成：1 / 1\n清理完毕。\n有 1 个文件未能处理，已保持原样：\n" +
                           path + "\n");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(tree.read("ro.txt"), gbk("1/100 祝福油\r\n"));
}

TEST(CleanCommand, DryRunListsWhatWouldGoAndWritesNothing) {
    TempTree tree;
    const std::string before = gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10\t超级祝福油\r\n");
    tree.write("a.txt", before);
    tree.write("clean.txt", gbk("1/50 苹果\r\n"));
    const Result got = runInProcess({"--dry-run", tree.root(), "祝福油|超级祝福油"});
    EXPECT_EQ(got.out,
              walkedPath(tree, "a.txt") + "\n- 1/100 祝福油\n- 1/10 超级祝福油\n处理完成：2 / 2\n清理完毕。\n");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(tree.read("a.txt"), before);
}

TEST(CleanCommand, RedrawsOneProgressLineOnATerminal) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    tree.write("sub/b.txt", gbk("1/100 苹果\r\n"));
    const Result got = runInProcess({tree.root(), "祝福油"}, true);
    EXPECT_EQ(got.err, "\r\x1b[K正在处理第：1 / 2\r\x1b[K正在处理第：2 / 2\r\x1b[K处理完成：2 / 2\r\x1b[K");
    EXPECT_EQ(got.out, "处理完成：2 / 2\n清理完毕。\n");
    EXPECT_EQ(got.status, 0);
}

}  // namespace
