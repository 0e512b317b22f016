#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "velmora_version.h"

// The built program, started through the Linux shell.
namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

const std::string kUsage = "usage: velmora-clean [--dry-run] DIRECTORY ITEMS\n";

// Run as a user would.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs velmora-clean with `arguments` (already quoted) from inside the tree.
Result runBinary(const TempTree& tree, const std::string& arguments) {
    const TempTree scratch;
    const std::string errPath = scratch.path("stderr");
    const std::string command =
        "cd " + quoted(tree.root()) + " && " + quoted(VELMORA_CLEAN_BINARY) + " " + arguments + " 2>" + quoted(errPath);
    Result run{-1, "", ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = scratch.read("stderr");
    return run;
}

TEST(CleanCommandBinary, CleansATreeGivenRelatively) {
    TempTree tree;
    tree.write("monsters/a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    tree.write("monsters/sub/怪物.txt", "1/50 \xE8\x8B\xB9\xE6\x9E\x9C\n1/9 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\n");
    tree.write("monsters/b.TXT", gbk("1/100 祝福油\r\n"));
    tree.write("outside.txt", gbk("1/100 祝福油\r\n"));
    const Result got = runBinary(tree, "monsters/ '祝福油|超级祝福油'");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "处理完成：2 / 2\n清理完毕。\n");
    EXPECT_EQ(got.err, "");  // no terminal, no progress line
    EXPECT_EQ(hexBytes(tree.read("monsters/a.txt")), hexBytes(gbk("1/50 苹果\r\n")));
    EXPECT_EQ(hexBytes(tree.read("monsters/sub/怪物.txt")), hexBytes(gbk("1/50 苹果\n")));
    EXPECT_EQ(tree.read("monsters/b.TXT"), gbk("1/100 祝福油\r\n"));
    EXPECT_EQ(tree.read("outside.txt"), gbk("1/100 祝福油\r\n"));
}

TEST(CleanCommandBinary, ReportsItsStatus) {
    TempTree tree;
    tree.mkdir("dir.txt");
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"version", "--version", 0, "velmora-clean " VELMORA_VERSION "\n", ""},
        {"wrong arguments", "only-one", 2, "", kUsage},
        {"a failed input check", "missing a", 2, "目录不存在：missing\n", ""},
        {"a file left alone", ". a", 1,
         "! ./dir.txt (无法读取)\n处理完成：1 / 1\n清理完毕。\n有 1 个文件未能处理，已保持原样：\n./dir.txt\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = runBinary(tree, c.arguments);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, c.err);
    }
}

}  // namespace
