/*
 * Drives runClean end to end over temporary trees, starting from typed text as a window would. The
 * typed directory and items become a request through makeCleanRequest, the run rewrites or leaves
 * each file, and the final message is turned back into UTF-8 so it can be compared. The fixture
 * keeps the last TypedRun, so a test can look at the result, the progress calls, the caption and
 * the lines the sink was told after each run. DropFile pairs the bytes written before a run with
 * the bytes expected after it, so one list both builds a tree and checks it. The tests cover input
 * parsing, encodings, files left alone, stopping, a second run, and keep-format mode with its
 * record and undo.
 */
#include "clean/run_clean.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "clean/request.h"
#include "clean/summary.h"
#include "clean/undo.h"
#include "sys/codepage.h"
#include "testsupport/gbk.h"
#include "testsupport/job_run.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"

namespace {

namespace fs = std::filesystem;

// The summary's lines for a real run that checked `files` files and removed lines from some of them, in the
// normalising way.
std::string summary(int files, int cleanedFiles, int lines) {
    // The counts are joined with std::to_string. For example, summary(2, 2, 2) ends in "共检查 2
    // 个文件，其中 2 个文件删除了 2 行。" with no trailing newline, so callers add "\n" before any per-item
    // lines. The method line is the normalising one, so keep-format runs spell out their own text.
    return "方式：删除匹配的行，并统一空格、换行和编码。\n共检查 " + std::to_string(files) + " 个文件，其中 " +
           std::to_string(cleanedFiles) + " 个文件删除了 " + std::to_string(lines) + " 行。";
}

// The final message of a run in which no listed item matched any line.
std::string nothingFound(const std::string& items, int files) {
    // `items` arrives already joined with 、 by the caller, as in "金条、银条". The summary part always
    // reports zero cleaned files and zero lines.
    return "没有找到要删除的物品：" + items + "\n清理完毕。\n" + summary(files, 0, 0);
}

// Every progress a run over `files` drop files tells, in order.
std::vector<std::string> everyFile(int files) {
    // everyFile(3) gives {"1 / 3", "2 / 3", "3 / 3"}. everyFile(0) gives an empty list, which is
    // what a run over an empty folder reports.
    std::vector<std::string> progress;
    for (int i = 1; i <= files; ++i)
        progress.push_back(std::to_string(i) + " / " + std::to_string(files));
    return progress;
}

// Each test gets a fresh TempTree. `last` holds the most recent run, so assertions made after
// run() can reach its result, progress and told lines.
class RunCleanTest : public ::testing::Test {
protected:
    // Runs as a window would and gives the final message the window would show (UTF-8), or the problem.
    std::string run(const std::string& directory, const std::string& items, const JobOptions& options = {}) {
        // A non-empty problem replaces the final message. That is how a refused request shows up,
        // for example a missing directory.
        last = runTyped(directory, items, options);
        return last.problem.empty() ? gbkToUtf8(finalMessage(last.result)) : last.problem;
    }

    TempTree tree;
    TypedRun last;
};

// What was typed becomes a request, or the one message that stops it, checked in this order.
TEST_F(RunCleanTest, ChecksTheDirectoryFirst) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: makes a FIFO and takes / for the separator";
#endif
    // `caption` is the title expected with the problem: empty for the blank-input refusals and
    // 检测结果 for a directory that is not there.
    struct Case {
        const char* name;
        std::string directory;
        std::string problem;
        std::string caption;
    };
    // A regular file gives a path that exists but is not a directory. Its bytes are checked again
    // at the end to show that no case wrote anything.
    tree.write("plain.txt", gbk("1/100 祝福油\r\n"));
    ASSERT_TRUE(tree.makeFifo("fifo"));
    // A missing directory is reported with its path as shown, which is not always the path as
    // typed; see the trailing-separator and euro cases.
    const auto missing = [](const std::string& shown) { return "目录不存在：" + shown; };
    // In "//" only the last separator is dropped, so the message shows root + "/". The lone 0x80
    // byte is shown as one whole character in the message.
    const Case cases[] = {
        {"an empty box", "", "请输入怪物目录", ""},
        {"only blanks", "   ", "请输入怪物目录", ""},
        {"only full-width blanks", gbk("　 　"), "请输入怪物目录", ""},
        {"only a pair of quotes", " \"\" ", "请输入怪物目录", ""},
        {"a missing directory", tree.path("missing"), missing(tree.path("missing")), "检测结果"},
        {"only one trailing separator goes", tree.root() + "//", missing(tree.root() + "/"), "检测结果"},
        {"a plain file is no directory", tree.path("plain.txt"), missing(tree.path("plain.txt")), "检测结果"},
        {"nor is a FIFO", tree.path("fifo"), missing(tree.path("fifo")), "检测结果"},
        {"a pattern names no directory", tree.root() + "/p*", missing(tree.root() + "/p*"), "检测结果"},
        {"the euro sign is a character of its own, not half of one", tree.root() + "\x80", missing(tree.root() + "€"),
         "检测结果"},
        {"a quote on one side only is part of the name", "\"" + tree.root(), missing("\"" + tree.root()), "检测结果"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory comes first: the items would be refused too.
        EXPECT_EQ(run(c.directory, ""), c.problem);
        EXPECT_EQ(last.caption, c.caption);
        EXPECT_FALSE(last.result.ran);
    }
    EXPECT_EQ(tree.read("plain.txt"), gbk("1/100 祝福油\r\n"));
}

TEST_F(RunCleanTest, TakesTheDirectoryAsExplorerCopiesIt) {
    // The first form is the root in quotes. The second adds blanks outside the quotes and a
    // separator inside them. Both must reach the same folder.
    for (const std::string& typed : {"\"" + tree.root() + "\"", "  \"" + tree.root() + "/\" "}) {
        SCOPED_TRACE(typed);
        // The file is written again each time round, because the previous iteration emptied it.
        tree.write("a.txt", gbk("1/100 祝福油\r\n"));
        run(typed, gbk("祝福油"));
        EXPECT_TRUE(last.result.ran);
        EXPECT_EQ(last.result.fileDone, 1);
        EXPECT_EQ(tree.read("a.txt"), "");
    }
}

// A relative directory is taken below the program's folder, never below the current one.
TEST_F(RunCleanTest, ARelativeDirectoryIsBelowTheProgramsFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: takes / for the separator";
#endif
    // The same drop file sits under both trees. Only the copy below the program folder may lose
    // its line, and the copy at the tree's root must stay whole.
    tree.write("program/MonItems/a.txt", gbk("1/100 祝福油\r\n"));
    tree.write("MonItems/a.txt", gbk("1/100 祝福油\r\n"));
    const auto request = makeCleanRequest({"MonItems", gbk("祝福油")}, tree.path("program"), {});
    ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
    EXPECT_EQ(std::get<CleanRequest>(request).directory, "MonItems") << "shown as typed";
    EXPECT_EQ(std::get<CleanRequest>(request).location, tree.path("program") + "/MonItems");
    // The program folder is passed to runTyped here, as it was to makeCleanRequest above.
    last = runTyped("MonItems", gbk("祝福油"), {}, -1, tree.path("program"));
    EXPECT_EQ(last.result.fileDone, 1);
    EXPECT_EQ(tree.read("program/MonItems/a.txt"), "");
    EXPECT_EQ(tree.read("MonItems/a.txt"), gbk("1/100 祝福油\r\n"));
    // The cleaned file's path is reported below the directory as typed, not as an absolute path.
    EXPECT_EQ(gbkToUtf8(last.result.cleaned.at(0).path), "MonItems/a.txt");
    // An absolute one stays as it is.
    const auto absolute = makeCleanRequest({tree.path("MonItems"), gbk("祝福油")}, tree.path("program"), {});
    ASSERT_TRUE(std::holds_alternative<CleanRequest>(absolute));
    EXPECT_EQ(std::get<CleanRequest>(absolute).location, tree.path("MonItems"));
    // Missing there, it is named where it was looked for, not as typed.
    EXPECT_EQ(run("Missing", gbk("祝福油")), "目录不存在：Missing") << "no program folder given";
    last = runTyped("Missing", gbk("祝福油"), {}, -1, tree.path("program"));
    EXPECT_EQ(last.problem, "目录不存在：" + tree.path("program") + "/Missing");
}

TEST_F(RunCleanTest, TakesTheItemsFromTrimmedMembers) {
    struct Case {
        const char* name;
        std::string items;
        std::vector<std::string> accepted;  // none: refused with 没有要删除的物品。
    };
    // In GBK, 0x81 is a lead byte, so the 0x7C after it is the second half of 亅 and not a
    // separator. Blanks, tabs and line breaks split members. Duplicates collapse to one item, and
    // the order typed is kept.
    const Case cases[] = {
        {"no member", "", {}},
        {"a lone bar", "|", {}},
        {"two bars", "||", {}},
        {"blank members", " | ", {}},
        {"full-width blank members", gbk("　|　"), {}},
        {"the empty member is skipped", "a||b", {"a", "b"}},
        {"two items", gbk("祝福油|超级祝福油"), {"祝福油", "超级祝福油"}},
        {"blanks around members go", gbk(" 祝福油 |　超级祝福油 "), {"祝福油", "超级祝福油"}},
        {"the full-width bar separates too", gbk("祝福油｜超级祝福油"), {"祝福油", "超级祝福油"}},
        {"a bar inside 亅 (81 7C) separates nothing", "\x81|", {"亅"}},
        {"an item typed twice is one item", gbk("祝福油|祝福油 "), {"祝福油"}},
        {"a pasted column, CR LF", gbk("祝福油\r\n超级祝福油\r\n"), {"祝福油", "超级祝福油"}},
        {"a pasted column, LF, with blank lines", gbk("\n祝福油\n\n金条\n"), {"祝福油", "金条"}},
        {"a space splits, for no field holds one", gbk("祝福油 超级祝福油\t金条"), {"祝福油", "超级祝福油", "金条"}},
        {"a full-width space inside an item splits nothing", gbk("祝福　油"), {"祝福　油"}},
        {"only line breaks", "\r\n\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No program folder is given and the options are left at their defaults. Only the parsing
        // of items is under test.
        const auto request = makeCleanRequest({tree.root(), c.items}, {}, {});
        if (c.accepted.empty()) {
            ASSERT_TRUE(std::holds_alternative<InputProblem>(request));
            EXPECT_EQ(gbkToUtf8(std::get<InputProblem>(request).message), "没有要删除的物品。");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
        std::vector<std::string> accepted;
        // Items are converted back to UTF-8 so that a failure prints readable text.
        for (const auto& item : std::get<CleanRequest>(request).items)
            accepted.push_back(gbkToUtf8(item));
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(RunCleanTest, RefusesAnItemGbkCannotHold) {
    // The file holds a line whose item is a literal "?". If the refused character had been turned
    // into "?", it could have matched that line; the unchanged bytes at the end show that nothing
    // ran.
    tree.write("a.txt", gbk("1/1 ?\r\n1/1 祝福油\r\n"));
    // What a front end puts for a typed character GBK lacks (😀, a Hangul syllable).
    EXPECT_EQ(run(tree.root(), gbk("祝福油|") + "\xFF"), "物品中有 GBK 无法表示的字符：\uFFFD");
    EXPECT_FALSE(last.result.ran);
    EXPECT_EQ(tree.read("a.txt"), gbk("1/1 ?\r\n1/1 祝福油\r\n"));
}

// `before` is written into the tree and `after` is the exact byte content expected once the run is
// over.
struct DropFile {
    const char* path;
    std::string before;
    std::string after;
};

void writeTree(const TempTree& tree, const std::vector<DropFile>& files) {
    for (const auto& f : files)
        tree.write(f.path, f.before);
}

// Comparing hex dumps makes a failure show the differing bytes, including a BOM, CR or NUL.
void expectTree(const TempTree& tree, const std::vector<DropFile>& files) {
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(hexBytes(tree.read(f.path)), hexBytes(f.after));
    }
}

TEST_F(RunCleanTest, CleansAWholeTreeAndSaysWhatItDid) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: writes nul.txt, a device to Windows path texts";
#endif
    const std::string utf8Apple = "1/50 \xE8\x8B\xB9\xE6\x9E\x9C\r\n";             // 苹果
    const std::string utf8Oil = "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\r\n";  // 祝福油
    // UTF-16LE with its FF FE mark. No line in it names a listed item, so the file is only
    // converted.
    std::string utf16Lines = "\xFF\xFE";
    for (char16_t unit : std::u16string_view(u"1/1 祝\r\n1/1 苹果"))
        utf16Lines += {char(unit & 0xFF), char(unit >> 8)};
    const std::vector<DropFile> files = {
        {"a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10 超级祝福油\r\n"), gbk("1/50 苹果\r\n")},
        {"b.TXT", gbk("1/100 祝福油\r\n1/2 墨\r\n"), gbk("1/2 墨\r\n")},
        {"notes.doc", gbk("1/100 祝福油\r\n"), gbk("1/100 祝福油\r\n")},
        {".txt", gbk("1/100 祝福油"), ""},
        {".hidden.txt", gbk("1/100\t祝福油\r\n  1/100 祝福油\r\n 1/1 苹果\r\n"), gbk(" 1/1 苹果\r\n")},
        {"empty.txt", "", "\r\n"},
        {"sub/c.txt", "\xEF\xBB\xBF" + utf8Oil + utf8Apple, gbk("1/50 苹果\r\n")},
        {"sub/怪物.txt", utf8Oil + utf8Apple, gbk("1/50 苹果\r\n")},
        {"sub/deeper/lf.txt", gbk("1/1 祝福油 x\n1/1 苹果\n1/1 活动"), gbk("1/1 苹果\n")},
        {"sub/deeper/u16.txt", utf16Lines, gbk("1/1 祝\r\n1/1 苹果\r\n")},
        // Text without a drop line: a note, an NPC script. Never normalised, converted or written.
        {"sub/说明.txt", gbk("本目录放怪物爆率\r\n\t祝福油  不再掉落"), gbk("本目录放怪物爆率\r\n\t祝福油  不再掉落")},
        {"sub/npc.txt",
         "checkitem \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9 1\ntake \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9 1\n",
         "checkitem \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9 1\ntake \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9 1\n"},
        {"x.txt/inner.txt", gbk("1/100 祝福油\r\n"), ""},
        {"ro.txt", gbk("1/100 祝福油\r\n"), gbk("1/100 祝福油\r\n")},
        {"nul.txt",
         "\xEF\xBB\xBF"
         "1/1 \xC0\x80\r\n",
         "\xEF\xBB\xBF"
         "1/1 \xC0\x80\r\n"},
        {"bad8.txt",
         "\xEF\xBB\xBF"
         "1/1 \xFF\r\n",
         "\xEF\xBB\xBF"
         "1/1 \xFF\r\n"},
        {"bad16.txt", std::string("\xFF\xFE\x00\xD8", 4), std::string("\xFF\xFE\x00\xD8", 4)},
        // 😀: a name GBK cannot hold, reached through its folder all the same.
        {"\xF0\x9F\x98\x80.txt", gbk("1/100 祝福油\r\n"), ""},
        {"u8-emoji.txt", "1 \xE7\xA5\x9D\n1 \xF0\x9F\x98\x80\n", "1 \xE7\xA5\x9D\n1 \xF0\x9F\x98\x80\n"},
    };
    // ro.txt is made read-only so that it is left alone with readOnly. .hidden.txt gets 0600 so
    // that it stays writable.
    writeTree(tree, files);
    chmod(tree.path("ro.txt").c_str(), 0444);
    chmod(tree.path(".hidden.txt").c_str(), 0600);
    // Items are a set: 活动 is an item of its own, not a part of 【活动】礼包.
    const std::string message = run(tree.root(), gbk("祝福油|超级祝福油|【活动】礼包| 活动 |金条"));
    const JobResult& result = last.result;

    // a, b.TXT, .txt, .hidden, empty, c, 怪物, lf, u16, 说明, npc, x.txt/inner (x.txt is a folder), ro, nul, bad8,
    // bad16, 😀, u8-emoji: each told as the walk took it back.
    EXPECT_EQ(last.progress, everyFile(18));
    std::vector<std::string> leftAlone;
    std::map<std::string, LeftAloneReason> reasons;
    for (const LeftAlone& file : result.leftAlone) {
        leftAlone.push_back(gbkToUtf8(file.path));
        reasons[gbkToUtf8(file.path)] = file.reason;
    }
    EXPECT_EQ(
        message, "清理完毕。\n有 5 个文件未能处理，已保持原样：\n" +
                     [&] {
                         std::string named;
                         for (std::size_t i = 0; i < 5; ++i)
                             named += leftAlone[i] + "（" + gbkToUtf8(leftAloneText(result.leftAlone[i])) + "）\n";
                         return named;
                     }() +
                     "有 2 个文件不像爆率文件，未作改动：\n" + gbkToUtf8(result.notDropTables.at(0)) + "\n" +
                     gbkToUtf8(result.notDropTables.at(1)) + "\n" + summary(18, 9, 12) +
                     "\n另有 2 个文件仅调整了空格、换行或编码。\n祝福油：删除 10 行\n超级祝福油：删除 1 行\n"
                     "活动：删除 1 行\n未匹配任何行的物品：【活动】礼包、金条");
    std::vector<std::string> notDropTables;
    for (const std::string& path : result.notDropTables)
        notDropTables.push_back(gbkToUtf8(path));
    std::sort(notDropTables.begin(), notDropTables.end());
    // Both lists are sorted, so the check does not rest on the order in which the walk met the two
    // files.
    EXPECT_EQ(notDropTables, (std::vector<std::string>{tree.path("sub/npc.txt"), tree.path("sub/说明.txt")}));
    expectTree(tree, files);
    const std::map<std::string, LeftAloneReason> wantReasons = {
        {tree.path("ro.txt"), LeftAloneReason::readOnly},       {tree.path("nul.txt"), LeftAloneReason::holdsNul},
        {tree.path("bad8.txt"), LeftAloneReason::badUtf8},      {tree.path("bad16.txt"), LeftAloneReason::badUtf16},
        {tree.path("u8-emoji.txt"), LeftAloneReason::notInGbk},
    };
    EXPECT_EQ(reasons, wantReasons);
    // The sink heard of every file that changed or was left alone, in the result's order.
    std::vector<std::string> reformatted;
    std::size_t toldLeftAlone = 0;
    std::size_t toldCleaned = 0;
    std::size_t toldNotDropTables = 0;
    for (const std::string& told : last.told) {
        if (told.starts_with("? ")) {
            EXPECT_EQ(told, "? " + gbkToUtf8(result.notDropTables.at(toldNotDropTables++)));
        }
        if (told.starts_with("~ ")) reformatted.push_back(told.substr(2));
        if (told.starts_with("! ")) {
            // Only the start is compared, because the told line goes on past the path.
            EXPECT_TRUE(told.starts_with("! " + leftAlone.at(toldLeftAlone++))) << told;
        }
        if (told.starts_with("- ")) {
            EXPECT_EQ(told, "- " + gbkToUtf8(result.cleaned.at(toldCleaned++).path));
        }
    }
    EXPECT_EQ(toldLeftAlone, 5u);
    EXPECT_EQ(toldCleaned, 9u);
    EXPECT_EQ(toldNotDropTables, 2u);
    std::sort(reformatted.begin(), reformatted.end());
    // empty.txt gains a CR LF and u16.txt becomes GBK; neither loses a line.
    EXPECT_EQ(reformatted, (std::vector<std::string>{tree.path("empty.txt"), tree.path("sub/deeper/u16.txt")}));
    EXPECT_EQ(result.fileTotal, 18);
    EXPECT_EQ(result.fileDone, 18);
    EXPECT_EQ(result.cleaned.size(), 9u);
    EXPECT_EQ(linesRemoved(result), 12);
    // The counts are in typed order: 祝福油 10, 超级祝福油 1, 【活动】礼包 0, 活动 1, 金条 0. The zeros are the
    // unmatched items named below.
    EXPECT_EQ(result.linesRemovedPerItem, (std::vector<int>{10, 1, 0, 1, 0}));
    EXPECT_EQ(itemsWithoutMatch(result), (std::vector<std::string>{gbk("【活动】礼包"), gbk("金条")}));
    // Each removed line with its number, its item and its text as it stood in the file.
    std::map<std::string, std::vector<std::string>> lines;
    for (const CleanedFile& file : result.cleaned)
        for (const RemovedLine& line : file.lines)
            lines[gbkToUtf8(file.path)].push_back(std::to_string(line.number) + " " + std::to_string(line.item) + " " +
                                                  gbkToUtf8(line.text));
    EXPECT_EQ(lines[tree.path("a.txt")], (std::vector<std::string>{"1 0 1/100 祝福油", "3 1 1/10 超级祝福油"}));
    // The text is kept as it stood, with the tab and the leading blanks.
    EXPECT_EQ(lines[tree.path(".hidden.txt")], (std::vector<std::string>{"1 0 1/100\t祝福油", "2 0   1/100 祝福油"}));
    // "1/1 祝福油 x" goes too, even with a field after the item.
    EXPECT_EQ(lines[tree.path("sub/deeper/lf.txt")], (std::vector<std::string>{"1 0 1/1 祝福油 x", "3 3 1/1 活动"}));
}

TEST_F(RunCleanTest, ARunThatRemovesNothingNeverReadsAsSuccess) {
    // The file names none of the items asked for in the cases below.
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
    struct Case {
        const char* name;
        std::string items;
        std::string message;
    };
    const Case cases[] = {
        {"an item that is nowhere", gbk("金条"), nothingFound("金条", 1)},
        {"two of them", gbk("金条|银条"), nothingFound("金条、银条", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(tree.root(), c.items), c.message);
    }
    // Before mkdir the folder is missing. After it, the same call runs over zero files and reports
    // no progress.
    EXPECT_EQ(run(tree.path("empty"), gbk("金条")), "目录不存在：" + tree.path("empty"));
    tree.mkdir("empty");
    EXPECT_EQ(run(tree.path("empty"), gbk("金条")), nothingFound("金条", 0));
    EXPECT_EQ(last.progress, everyFile(0));
}

TEST_F(RunCleanTest, ATrailingSeparatorChangesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: takes / for the separator";
#endif
    // With and without a trailing separator, the same files are rewritten and the same message
    // comes back.
    for (const std::string& directory : {tree.root(), tree.root() + "/"}) {
        SCOPED_TRACE(directory);
        const std::vector<DropFile> files = {
            {"a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"), gbk("1/50 苹果\r\n")},
            {"sub/b.txt", gbk("1/100 祝福油\r\n"), ""},
        };
        // The tree is rewritten each pass, since the first pass cleaned it.
        writeTree(tree, files);
        EXPECT_EQ(run(directory, gbk("祝福油")), "清理完毕。\n" + summary(2, 2, 2) + "\n祝福油：删除 2 行");
        EXPECT_EQ(last.progress, everyFile(2));
        expectTree(tree, files);
    }
}

TEST_F(RunCleanTest, NamesFiveOfTheFilesLeftAlone) {
    // Seven files show that only five are named, followed by "……". Five files show that no "……" is
    // added.
    for (int count : {5, 7}) {
        SCOPED_TRACE(count);
        TempTree local;
        for (int i = 0; i < count; ++i)
            local.write("d" + std::to_string(i) + ".txt", std::string("1/1 a\0", 6));
        // The item "a" is in every file, but no file could be read, so nothing matched and the
        // message starts as for a missing item.
        const std::string got = run(local.root(), "a");
        ASSERT_EQ(last.result.leftAlone.size(), static_cast<std::size_t>(count));
        std::string message =
            "没有找到要删除的物品：a\n清理完毕。\n有 " + std::to_string(count) + " 个文件未能处理，已保持原样：";
        for (std::size_t i = 0; i < 5; ++i)
            message += "\n" + gbkToUtf8(last.result.leftAlone[i].path) + "（含有空字节）";
        if (count > 5) message += "\n……";
        EXPECT_EQ(got, message + "\n" + summary(count, 0, 0));
    }
}

TEST_F(RunCleanTest, StopsWhenAsked) {
    struct Case {
        const char* name;
        int stopAfter;  // progress calls before the stop; 0: before any
        std::vector<std::string> progress;
        int filesCleaned;
    };
    const Case cases[] = {
        {"before the first file", 0, {}, 0},
        {"while cleaning", 2, {"1 / 3", "2 / 3"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree local;
        for (const char* name : {"a.txt", "sub/b.txt", "sub/c.txt"})
            local.write(name, gbk("1/100 祝福油\r\n"));
        JobOptions oneWorker;
        oneWorker.workers = 1;  // exactly: no file is in progress when the stop comes
        const TypedRun got = runTyped(local.root(), gbk("祝福油"), oneWorker, c.stopAfter);
        EXPECT_TRUE(got.result.stopped);
        EXPECT_EQ(got.progress, c.progress);
        int cleaned = 0;
        for (const char* name : {"a.txt", "sub/b.txt", "sub/c.txt"})
            cleaned += local.read(name).empty();
        EXPECT_EQ(cleaned, c.filesCleaned);
        EXPECT_EQ(static_cast<int>(got.result.cleaned.size()), c.filesCleaned);
    }
}

// With several workers a close lets the files in progress finish, each whole, and starts no other; the result
// tells exactly the files that were rewritten.
TEST_F(RunCleanTest, ACloseLetsTheFilesInProgressFinish) {
    // 300 files and 8 workers. The close comes after 5 progress calls.
    constexpr int kFiles = 300;
    constexpr int kCloseAfter = 5;
    for (int i = 0; i < kFiles; ++i)
        tree.write("d/" + std::to_string(i) + ".txt", gbk("1/100 祝福油\r\n"));
    JobOptions eight;
    eight.workers = 8;
    const JobResult result = runTyped(tree.root(), gbk("祝福油"), eight, kCloseAfter).result;
    EXPECT_TRUE(result.stopped);
    int cleaned = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string bytes = tree.read("d/" + std::to_string(i) + ".txt");
        cleaned += bytes.empty();
        if (!bytes.empty()) {
            // Every file not emptied still holds its original bytes, so no file was left half
            // rewritten.
            EXPECT_EQ(bytes, gbk("1/100 祝福油\r\n")) << i;
        }
    }
    EXPECT_GE(cleaned, kCloseAfter);
    // Half the files is a loose bound, showing that the pipeline stopped taking new files after
    // the close.
    EXPECT_LT(cleaned, kFiles / 2) << "files kept starting after the close";
    // The result lists exactly the files that were rewritten, counting those that finished after
    // the close.
    EXPECT_EQ(static_cast<int>(result.cleaned.size()), cleaned);
    EXPECT_EQ(result.fileDone, cleaned);
}

// Lines go only when their item is listed: a second run over the cleaned tree writes nothing.
TEST_F(RunCleanTest, ASecondRunChangesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: sets file times finer than the second Windows keeps through std::filesystem";
#endif
    // The set mixes CR LF, LF, CR alone, a missing final line break, a BOM, and long runs of
    // blanks. All of these must already be in the normalised form after the first run.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10 超级祝福油 2\r\n#call [a.txt] @x\r\n")},
        {"lf.txt", gbk("1/1 苹果 祝福油\n1/1\t祝福油\n\n1/2   香蕉\n1/3 苹果")},
        {"cr.txt", gbk("1/1 苹果\r1/1 礼包\r\n  1/1 祝福油\r")},
        {"sub/u8.txt",
         "\xEF\xBB\xBF"
         "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\r\n1/2 a" +
             std::string(178, ' ') + "b"},
        {"sub/empty.txt", ""},
        {"sub/blanks.txt", "1/2" + std::string(100, '\t') + "x \t y\r\n"},
    };
    for (const auto& [path, bytes] : files)
        tree.write(path, bytes);
    run(tree.root(), gbk("祝福油|超级祝福油|【活动】礼包"));

    std::map<std::string, std::string> cleaned;
    // Write times are set back a day, so any write by the second run would show as a changed time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& [path, bytes] : files) {
        cleaned[path] = tree.read(path);
        fs::last_write_time(tree.path(path), old);
    }
    EXPECT_EQ(run(tree.root(), gbk("祝福油|超级祝福油|【活动】礼包")),
              nothingFound("祝福油、超级祝福油、【活动】礼包", 6));
    EXPECT_EQ(last.progress, everyFile(6));
    for (const auto& [path, bytes] : files) {
        SCOPED_TRACE(path);
        EXPECT_EQ(hexBytes(tree.read(path)), hexBytes(cleaned[path]));
        EXPECT_EQ(fs::last_write_time(tree.path(path)), old);
    }
}

// Pointed one folder too high, at a server's Envir, a run touches only the drop tables: NPC scripts that name
// the items and notes of free text are no drop tables, and stay byte for byte.
TEST_F(RunCleanTest, TouchesOnlyDropTables) {
    // The line that starts with ";" stays. 金币 is listed, so its line goes together with both
    // uncommented 祝福油 lines.
    const std::vector<DropFile> files = {
        {"MonItems/鸡.txt", gbk("1/100 祝福油\r\n;1/100 祝福油\r\n  1/10 祝福油\r\n1/2 金币 1000\r\n"),
         gbk(";1/100 祝福油\r\n")},
        {"MonItems/说明.txt", gbk("本目录是怪物爆率，\t每行：几率 物品\r\n"),
         gbk("本目录是怪物爆率，\t每行：几率 物品\r\n")},
        {"Npc_def/商人.txt", gbk("[@main]\r\n#IF\r\ncheckitem 祝福油 1\r\n#ACT\r\ntake 祝福油 1\r\ngive 金币 1000\r\n"),
         gbk("[@main]\r\n#IF\r\ncheckitem 祝福油 1\r\n#ACT\r\ntake 祝福油 1\r\ngive 金币 1000\r\n")},
        {"MonItems/空.txt", gbk("　\r\n"), gbk("　\r\n")},
    };
    writeTree(tree, files);
    // Read-only, it is still no drop table rather than a file left alone.
    chmod(tree.path("Npc_def/商人.txt").c_str(), 0444);
    const std::string message = run(tree.root(), gbk("祝福油|金币"));
    expectTree(tree, files);
    EXPECT_TRUE(last.result.leftAlone.empty());
    std::vector<std::string> notDropTables;
    for (const std::string& path : last.result.notDropTables) {
        const std::string shown = gbkToUtf8(path);
        // Only the name after the last "/" or "\" is kept, so the check does not depend on the
        // tree's location.
        notDropTables.push_back(shown.substr(shown.find_last_of("/\\") + 1));
    }
    std::sort(notDropTables.begin(), notDropTables.end());
    EXPECT_EQ(notDropTables, (std::vector<std::string>{"商人.txt", "说明.txt"}));
    // 祝福油 lost 2 lines (the plain one and the indented one) and 金币 lost 1.
    EXPECT_EQ(last.result.linesRemovedPerItem, (std::vector<int>{2, 1}));
}

// Keeping the format, only files that lose a line are written, and they lose nothing else; preview, record
// and undo work as in the normal way.
TEST_F(RunCleanTest, KeepingTheFormatWritesOnlyFilesThatLoseALine) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: sets file times finer than the second Windows keeps through std::filesystem";
#endif
    // Tabs, a run of blanks, mixed CR LF and LF line ends, and no final line break. Only the
    // matched line may change.
    const std::string aligned = gbk("1/1\t\t苹果\r\n1/100    祝福油\n1/2 金币");
    const std::string utf8 =
        "\xEF\xBB\xBF"
        "1/1  a\r\n1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\r\n";
    const std::vector<DropFile> files = {
        {"aligned.txt", aligned, gbk("1/1\t\t苹果\r\n1/2 金币")},
        {"u8.txt", utf8,
         "\xEF\xBB\xBF"
         "1/1  a\r\n"},
        {"tabs-only.txt", gbk("1/1\t苹果"), gbk("1/1\t苹果")},
        {"empty.txt", "", ""},
    };
    writeTree(tree, files);
    // Files that lose no line get old times, so a write to them would show.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* path : {"tabs-only.txt", "empty.txt"})
        fs::last_write_time(tree.path(path), old);
    JobOptions options;
    options.keepFormat = true;
    // The preview comes first: nothing is written, and the message uses the future form (将删除).
    options.dryRun = true;
    const std::string preview = run(tree.root(), gbk("祝福油"), options);
    EXPECT_EQ(preview,
              "预览完毕。\n预览：没有写入任何文件。\n方式：只删除匹配的行，其余内容一字不改。\n"
              "共检查 4 个文件，其中 2 个文件将删除 2 行。\n祝福油：将删除 2 行");
    EXPECT_EQ(tree.read("aligned.txt"), aligned);
    // The preview's list is copied so that it can be compared with the real run below.
    const std::vector<CleanedFile> previewed = last.result.cleaned;

    options.dryRun = false;
    options.keepRecord = true;
    TempTree state;
    // A fresh temporary tree is handed to StateFolder before the run that keeps a record.
    const StateFolder stateFolder(state.root());
    const std::string message = run(tree.root(), gbk("祝福油"), options);
    // Only the text before "\n运行记录" is compared.
    EXPECT_EQ(message.substr(0, message.find("\n运行记录")),
              "清理完毕。\n方式：只删除匹配的行，其余内容一字不改。\n共检查 4 个文件，其中 2 个文件删除了 2 行。\n"
              "祝福油：删除 2 行");
    expectTree(tree, files);
    for (const char* path : {"tabs-only.txt", "empty.txt"})
        EXPECT_EQ(fs::last_write_time(tree.path(path)), old) << path;
    // In this mode no file is written only to change its format.
    EXPECT_EQ(last.result.filesOnlyReformatted, 0);
    ASSERT_EQ(last.result.cleaned.size(), previewed.size());
    for (std::size_t i = 0; i < previewed.size(); ++i) {
        EXPECT_EQ(last.result.cleaned[i].path, previewed[i].path);
        ASSERT_EQ(last.result.cleaned[i].lines.size(), 1u);
        EXPECT_EQ(last.result.cleaned[i].lines[0].text, previewed[i].lines[0].text);
        EXPECT_EQ(last.result.cleaned[i].lines[0].number, 2);
    }
    // Undo by the record's name writes both rewritten files back to their original bytes.
    const UndoResult undone = undoRun(last.result.recordName);
    EXPECT_EQ(undone.restored.size(), 2u);
    EXPECT_EQ(tree.read("aligned.txt"), aligned);
    EXPECT_EQ(tree.read("u8.txt"), utf8);
}

}  // namespace
