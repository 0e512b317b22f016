/*
 * Runs onStartClicked against a RecordingWindow, which keeps each window call as a line of text,
 * then compares that transcript and the files left in a TempTree with what is expected. StartTest
 * creates the shared itemKeys buffer before each test and releases it after, since onStartClicked
 * asserts that it exists. jobTranscript gives the calls of a job that got past every check.
 * RecordingObserver collects the files the walk left alone, so that the final message naming them
 * can be rebuilt in the expectation.
 */
#include "clean/start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clean/job_state.h"
#include "clean/recording_window.h"
#include "sys/codepage.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "text/text_buffer.h"

namespace {

namespace fs = std::filesystem;
using Transcript = std::vector<std::string>;

class RecordingObserver final : public JobObserver {
public:
    // Each path goes into both members as UTF-8. A path reported twice would appear twice in the
    // list but keep only its last reason in the map.
    void fileLeftAlone(std::string_view path, LeftAloneReason reason) override {
        leftAlone.push_back(gbkToUtf8(path));
        reasons[gbkToUtf8(path)] = reason;
    }
    void lineWouldGo(std::string_view, std::string_view) override {}
    // The order matters, since leftAloneMessage names only the first five in this order.
    std::vector<std::string> leftAlone;  // in the order the walk met them
    std::map<std::string, LeftAloneReason> reasons;
};

class StartTest : public ::testing::Test {
protected:
    // A failed creation ends the test here, before onStartClicked could reach its assertion on
    // itemKeys.
    void SetUp() override { ASSERT_TRUE(createItemKeys()); }
    void TearDown() override { releaseItemKeys(); }

    // A fresh RecordingWindow for each call holds the two box texts, so no transcript carries over
    // between runs. The JobResult is dropped and only the calls are compared.
    Transcript run(const std::string& directory, const std::string& items, JobObserver* observer = nullptr) {
        RecordingWindow window(directory, items);
        onStartClicked(window, {false, observer});
        return window.calls;
    }

    // The transcript of a job that ran over `files` drop files, without any pumpEvents of other files.
    static Transcript jobTranscript(int files, const std::string& message) {
        // A job first reads both boxes and then disables the button. An input check stops
        // somewhere before the third call.
        Transcript t = {"editBoxText(编辑框1)", "editBoxText(编辑框2)", "setDisabled(按钮1, true)"};
        // The counting walk pumps once per file. The writing walk then sets the status and pumps
        // for each file. jobTranscript(2, m) gives 11 calls: the three above, two pumps, "1 / 2"
        // and a pump, "2 / 2" and a pump, then the finishing status, the enable and the message
        // box.
        for (int i = 0; i < files; ++i)
            t.push_back("pumpEvents");
        for (int i = 1; i <= files; ++i) {
            t.push_back("setStatusText(0, 正在处理第：" + std::to_string(i) + " / " + std::to_string(files) + ")");
            t.push_back("pumpEvents");
        }
        t.push_back("setStatusText(0, 处理完成：" + std::to_string(files) + " / " + std::to_string(files) + ")");
        t.push_back("setDisabled(按钮1, false)");
        t.push_back("messageBox(" + message + ", )");
        return t;
    }

    TempTree tree;
};

TEST_F(StartTest, ChecksTheDirectoryFirst) {
    struct Case {
        const char* name;
        std::string directory;
        Transcript want;
    };
    // A directory check stops before the item box is read, so only one editBoxText call is
    // recorded.
    const Transcript askDirectory = {"editBoxText(编辑框1)", "messageBox(请输入怪物目录, )"};
    // In the last case directoryText removes only one separator, leaving root + "/".
    // onStartClicked does not open a path ending in a separator and reports it as missing.
    const Case cases[] = {
        {"an empty box", "", askDirectory},
        {"only blanks", "   ", askDirectory},
        {"only full-width blanks", gbk("　 　"), askDirectory},
        {"a missing directory",
         tree.path("missing"),
         {"editBoxText(编辑框1)", "messageBox(目录不存在：" + tree.path("missing") + ", 检测结果)"}},
        {"only one trailing separator goes",
         tree.root() + "//",
         {"editBoxText(编辑框1)", "messageBox(目录不存在：" + tree.root() + "/, 检测结果)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.directory, gbk("祝福油")), c.want);
    }
}

TEST_F(StartTest, BuildsTheKeysFromMembersAsTyped) {
    struct Case {
        const char* name;
        std::string items;
        std::string keys;  // after the check; "old" when it stays untouched
        bool runs;
    };
    // With "" splitAt gives no member, so onStartClicked returns before itemKeys->setText("") and
    // the keys stay "old". With "|" there is one empty member, so the keys are cleared and then no
    // item remains.
    const Case cases[] = {
        {"no member leaves the keys untouched", "", "old", false},
        {"a lone bar", "|", "", false},
        {"two bars", "||", "", false},
        {"blank members", " | ", "", false},
        {"full-width blank members", gbk("　|　"), "", false},
        {"the empty member is skipped", "a||b", gbk("【a】【b】"), true},
        {"two items", gbk("祝福油|超级祝福油"), gbk("【祝福油】【超级祝福油】"), true},
        {"a member keeps its blanks", gbk(" 祝福油|超级祝福油"), gbk("【 祝福油】【超级祝福油】"), true},
    };
    const Transcript noItems = {"editBoxText(编辑框1)", "editBoxText(编辑框2)", "messageBox(没有要删除的物品。, )"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The keys are reset to "old" for each case, so a case that returns before
        // itemKeys->setText can be told apart.
        itemKeys->setText("old");
        // Running cases use the empty tree root, so the job meets no files.
        EXPECT_EQ(run(tree.root(), c.items), c.runs ? jobTranscript(0, "清理完毕。") : noItems);
        EXPECT_EQ(hexBytes(itemKeys->bytes()), hexBytes(c.keys));
    }
}

TEST_F(StartTest, CountsNothingInAPlainFile) {
    tree.write("plain.txt", gbk("1/100 祝福油\r\n"));
    // A regular file given as the directory passes the checks. The job then finds zero drop files
    // and the file's bytes stay as they were.
    EXPECT_EQ(run(tree.path("plain.txt"), gbk("祝福油")), jobTranscript(0, "清理完毕。"));
    EXPECT_EQ(tree.read("plain.txt"), gbk("1/100 祝福油\r\n"));
}

struct TreeFile {
    const char* path;
    std::string before;
    std::string after;
};

void writeTree(const TempTree& tree, const std::vector<TreeFile>& files) {
    for (const auto& f : files)
        tree.write(f.path, f.before);
}

// Comparing as hex shows which bytes differ when a file's contents are not as expected.
void expectTree(const TempTree& tree, const std::vector<TreeFile>& files) {
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(hexBytes(tree.read(f.path)), hexBytes(f.after));
    }
}

// The expected message has the count, up to five paths, and a "……" line when there are more. With
// seven paths it names the first five and then the ellipsis.
std::string leftAloneMessage(const std::vector<std::string>& paths) {
    std::string m = "清理完毕。\n有 " + std::to_string(paths.size()) + " 个文件未能处理，已保持原样：";
    for (std::size_t i = 0; i < paths.size() && i < 5; ++i)
        m += "\n" + paths[i];
    if (paths.size() > 5) m += "\n……";
    return m;
}

TEST_F(StartTest, CleansAWholeTree) {
    const std::string utf8Apple = "1/50 \xE8\x8B\xB9\xE6\x9E\x9C\r\n";             // 苹果
    const std::string utf8Oil = "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\r\n";  // 祝福油
    // The text is written as UTF-16LE after the FF FE mark: each unit goes in as its low byte and
    // then its high byte.
    std::string utf16Lines = "\xFF\xFE";
    for (char16_t unit : std::u16string_view(u"1 祝\r\n1 苹果"))
        utf16Lines += {char(unit & 0xFF), char(unit >> 8)};
    const std::vector<TreeFile> files = {
        {"a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10 超级祝福油\r\n"), gbk("1/50 苹果\r\n")},
        {"b.TXT", gbk("1/100 祝福油\r\n"), gbk("1/100 祝福油\r\n")},
        {"notes.doc", gbk("1/100 祝福油\r\n"), gbk("1/100 祝福油\r\n")},
        {".txt", gbk("1/100 祝福油"), ""},
        {".hidden.txt", gbk("1/100\t祝福油\r\n  1/100 祝福油\r\n"), gbk(" 1/100 祝福油\r\n")},
        {"empty.txt", "", "\r\n"},
        {"sub/c.txt", "\xEF\xBB\xBF" + utf8Oil + utf8Apple, gbk("1/50 苹果\r\n")},
        {"sub/怪物.txt", utf8Oil + utf8Apple, gbk("1/50 苹果\r\n")},
        {"sub/deeper/lf.txt", gbk("1/1 祝福油 x\n1/1 苹果\n1/1 活动"), gbk("1/1 苹果\n")},
        {"sub/deeper/u16.txt", utf16Lines, gbk("1 祝\r\n1 苹果\r\n")},
        {"x.txt/inner.txt", gbk("1/100 祝福油\r\n"), gbk("1/100 祝福油\r\n")},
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
        {"\xF0\x9F\x98\x80.txt", gbk("1/100 祝福油\r\n"), gbk("1/100 祝福油\r\n")},  // 😀: no GBK name
    };
    writeTree(tree, files);
    // The read-only mode makes ro.txt a readOnly case. The 0600 on .hidden.txt still lets it be
    // cleaned.
    chmod(tree.path("ro.txt").c_str(), 0444);
    chmod(tree.path(".hidden.txt").c_str(), 0600);
    RecordingObserver observer;
    const Transcript got = run(tree.root(), gbk("祝福油|超级祝福油| 活动 |【活动】礼包"), &observer);

    // a, .txt, .hidden, empty, c, 怪物, lf, u16, x.txt (a directory), ro, nul, bad8, bad16, 😀.
    EXPECT_EQ(got, jobTranscript(14, leftAloneMessage(observer.leftAlone)));
    expectTree(tree, files);
    // Map equality requires exactly these six files to have been left alone. The emoji-named file
    // is expected under a name with U+FFFD in place of the emoji.
    const std::map<std::string, LeftAloneReason> reasons = {
        {tree.path("x.txt"), LeftAloneReason::notLoaded},
        {tree.path("ro.txt"), LeftAloneReason::readOnly},
        {tree.path("nul.txt"), LeftAloneReason::holdsNul},
        {tree.path("bad8.txt"), LeftAloneReason::badUtf8},
        {tree.path("bad16.txt"), LeftAloneReason::badUtf16},
        {tree.path("\xEF\xBF\xBD.txt"), LeftAloneReason::notLoaded},  // U+FFFD
    };
    EXPECT_EQ(observer.reasons, reasons);
}

TEST_F(StartTest, ATrailingSeparatorChangesNothing) {
    // The files are rewritten on each pass, so the run with a trailing "/" starts from the same
    // bytes as the run without it.
    for (const std::string& directory : {tree.root(), tree.root() + "/"}) {
        SCOPED_TRACE(directory);
        const std::vector<TreeFile> files = {
            {"a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"), gbk("1/50 苹果\r\n")},
            {"sub/b.txt", gbk("1/100 祝福油\r\n"), ""},
        };
        writeTree(tree, files);
        EXPECT_EQ(run(directory, gbk("祝福油")), jobTranscript(2, "清理完毕。"));
        expectTree(tree, files);
    }
}

TEST_F(StartTest, NamesFiveOfTheFilesLeftAlone) {
    // Five and seven lie on either side of the five names the message lists.
    for (int count : {5, 7}) {
        SCOPED_TRACE(count);
        TempTree local;
        // Each folder ending in ".txt" is counted as a drop file and then left alone, like x.txt
        // in CleansAWholeTree.
        for (int i = 0; i < count; ++i)
            local.mkdir("d" + std::to_string(i) + ".txt");
        RecordingObserver observer;
        const Transcript got = run(local.root(), "a", &observer);
        ASSERT_EQ(observer.leftAlone.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(got, jobTranscript(count, leftAloneMessage(observer.leftAlone)));
    }
}

TEST_F(StartTest, StopsWhenTheWindowAsksToClose) {
    struct Case {
        const char* name;
        int closeAfterPumps;
        Transcript want;
        int filesCleaned;
    };
    const Transcript start = {"editBoxText(编辑框1)", "editBoxText(编辑框2)", "setDisabled(按钮1, true)"};
    auto with = [&](Transcript tail) {
        Transcript t = start;
        t.insert(t.end(), tail.begin(), tail.end());
        return t;
    };
    // With 2, the close comes during the counting walk, after two pumps and before any status.
    // With 5, it comes after the three counting pumps and two writing pumps, so two files are
    // cleaned. In both cases there is no final status, enable or message box.
    const Case cases[] = {
        {"while counting", 2, with({"pumpEvents", "pumpEvents"}), 0},
        {"while cleaning", 5,
         with({"pumpEvents", "pumpEvents", "pumpEvents", "setStatusText(0, 正在处理第：1 / 3)", "pumpEvents",
               "setStatusText(0, 正在处理第：2 / 3)", "pumpEvents"}),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree local;
        for (const char* name : {"a.txt", "sub/b.txt", "sub/c.txt"})
            local.write(name, gbk("1/100 祝福油\r\n"));
        RecordingWindow window(local.root(), gbk("祝福油"));
        window.closeAfterPumps = c.closeAfterPumps;
        onStartClicked(window);
        EXPECT_EQ(window.calls, c.want);
        int cleaned = 0;
        for (const char* name : {"a.txt", "sub/b.txt", "sub/c.txt"})
            cleaned += local.read(name).empty();
        EXPECT_EQ(cleaned, c.filesCleaned);
    }
}

// Lines go only when their item is listed: a second run over the cleaned tree writes nothing.
TEST_F(StartTest, ASecondRunChangesNothing) {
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
    // Setting every time a day back means any rewrite by the second run shows up as a changed
    // time, even one within the same clock tick.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& [path, bytes] : files) {
        cleaned[path] = tree.read(path);
        fs::last_write_time(tree.path(path), old);
    }
    EXPECT_EQ(run(tree.root(), gbk("祝福油|超级祝福油|【活动】礼包")), jobTranscript(6, "清理完毕。"));
    for (const auto& [path, bytes] : files) {
        SCOPED_TRACE(path);
        EXPECT_EQ(hexBytes(tree.read(path)), hexBytes(cleaned[path]));
        EXPECT_EQ(fs::last_write_time(tree.path(path)), old);
    }
}

}  // namespace
