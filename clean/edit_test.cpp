// The edits run by the job (rename, rate, add): what was typed becomes a request or the message that stops it;
// a run changes exactly the edited lines of every table, in its own encoding and line ends; the preview lists
// what the run does; the record names the edit and takes it back byte for byte.
#include "clean/edit_request.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "clean/messages.h"
#include "clean/rewrite.h"
#include "clean/run_clean.h"
#include "clean/run_record.h"
#include "clean/summary.h"
#include "clean/undo.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/job_run.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// A file's path as the walk shows it.
std::string walkedPath(const TempTree& tree, const std::string& name) {
    // Builds the path the job's walk reports for `name`: the root, the platform separator, then
    // each '/' replaced by that separator, all converted to GBK; "sub/utf8.txt" becomes root,
    // separator, "sub", separator, "utf8.txt".
    std::string path = tree.root() + kPathSeparator;
    for (const char c : name)
        path += c == '/' ? kPathSeparator : c;
    return gbk(path);
}

// Tells each progress to `onProgress`, so that a test may change the tree between two files.
class HookSink final : public JobSink {
public:
    explicit HookSink(std::function<void(int done)> onProgress = {}) : onProgress_(std::move(onProgress)) {}
    // The second count is ignored. Progress is only passed on when a hook was given, so a sink
    // built with no hook does nothing.
    void progress(std::int32_t done, std::int32_t) override {
        if (onProgress_) onProgress_(done);
    }

private:
    std::function<void(int)> onProgress_;
};

// The request of `typed` over `tree`, or the message that stops it (UTF-8).
std::variant<CleanRequest, std::string> request(const TypedEdit& typed, const JobOptions& options = {}) {
    // The program directory is left empty, so a request can only use what the typed edit and its
    // directory hold. The GBK message is turned into UTF-8 so the cases can compare it with plain
    // literals.
    auto made = makeEditRequest(typed, {}, options);
    if (const auto* problem = std::get_if<InputProblem>(&made)) return gbkToUtf8(problem->message);
    return std::get<CleanRequest>(made);
}

// A refused request is reported as a test failure and gives a default JobResult, so the caller's
// later checks fail instead of running a job on nothing.
JobResult runEdit(const TypedEdit& typed, const JobOptions& options = {}, std::function<void(int)> onProgress = {}) {
    auto made = request(typed, options);
    if (const auto* problem = std::get_if<std::string>(&made)) {
        ADD_FAILURE() << *problem;
        return {};
    }
    // The sink lives on this frame for the whole of runClean, which reports progress to it.
    HookSink sink(std::move(onProgress));
    return runClean(std::get<CleanRequest>(made), sink);
}

// Fields follow TypedEdit's order: kind, directory, items, value, monsters, itemTable, with
// monsterTable left empty.
TypedEdit renameOf(const std::string& directory, const std::string& old, const std::string& now) {
    return {EditKind::rename, directory, old, now, "", ""};
}
TypedEdit rateOf(const std::string& directory, const std::string& items, const std::string& change) {
    return {EditKind::rate, directory, items, change, "", ""};
}
// An add has no items of its own: the item comes from the typed line in `value`, and an empty
// `monsters` stands for every drop table.
TypedEdit addOf(const std::string& directory, const std::string& line, const std::string& monsters = "") {
    return {EditKind::add, directory, "", line, monsters, ""};
}

// What an edit request must give: the items, and the edit's fields as the request makes them (GBK), or a message.
struct Want {
    // The items the request carries: the old name for a rename, the typed items for a rate, the
    // added item for an add.
    std::vector<std::string> items;
    std::string newItem = {};
    std::string rate = {};  // rateChangeText of the change
    std::string addedLine = {};
    std::string addedItem = {};
    std::vector<std::string> monsters = {};
};

// Each case fails one check and expects that check's message, so the order of the checks is pinned
// down. With everything blank, the directory message comes out rather than the missing-item one.
TEST(EditRequest, ChecksWhatWasTypedInOrder) {
    TempTree tree;
    const std::string dir = gbk(tree.root());
    const std::string missing = gbk(tree.path("missing"));
    struct Case {
        const char* name;
        TypedEdit typed;
        std::string problem;  // "" when it makes a request
        Want want = {};
    };
    const Case cases[] = {
        {"the directory comes first", renameOf("", "", ""), "请输入怪物目录"},
        {"a missing directory before a bad line", addOf(missing, "x"), "目录不存在：" + tree.path("missing")},
        {"rename without an old item", renameOf(dir, " | ", gbk("超级祝福油")), "没有要修改的物品。"},
        {"rename takes one old item", renameOf(dir, gbk("祝福油|银条"), gbk("金条")),
         "替换物品时只能填一个原物品：祝福油|银条"},
        {"the same old item twice is one",
         renameOf(dir, gbk("祝福油|祝福油 "), gbk(" 超级祝福油 ")),
         "",
         {{gbk("祝福油")}, gbk("超级祝福油")}},
        {"a blank new name", renameOf(dir, gbk("祝福油"), gbk(" 　")), "请输入新物品名。"},
        {"a new name of two fields", renameOf(dir, gbk("祝福油"), gbk("超级 祝福油")),
         "新物品名必须是一个名称，不能含有空格、|或换行：超级 祝福油"},
        {"a new name the item box would split", renameOf(dir, gbk("祝福油"), gbk("超级祝福油|")),
         "新物品名必须是一个名称，不能含有空格、|或换行：超级祝福油|"},
        {"a TAB splits too", renameOf(dir, gbk("祝福油"), "a\tb"),
         "新物品名必须是一个名称，不能含有空格、|或换行：a\tb"},
        {"the new name is the old one", renameOf(dir, gbk("祝福油"), gbk("祝福油")), "新物品名与原物品相同：祝福油"},
        {"a new name GBK cannot hold", renameOf(dir, gbk("祝福油"), "a\xFF"),
         "物品中有 GBK 无法表示的字符：a" + gbkToUtf8("\xFF")},
        {"rate without items", rateOf(dir, "", "x10"), "没有要修改的物品。"},
        {"a rate of letters", rateOf(dir, gbk("祝福油"), "abc"),
         "爆率格式不对：abc（可用 1/100 设为该爆率、x10 改为十分之一、/2 改为两倍）"},
        {"no factor zero", rateOf(dir, gbk("祝福油"), "x0"),
         "爆率格式不对：x0（可用 1/100 设为该爆率、x10 改为十分之一、/2 改为两倍）"},
        {"a rate set for two items",
         rateOf(dir, gbk("祝福油|银条"), " 1/200 "),
         "",
         {{gbk("祝福油"), gbk("银条")}, "", "1/200"}},
        {"ten times rarer", rateOf(dir, gbk("祝福油"), "x10"), "", {{gbk("祝福油")}, "", "x10"}},
        {"twice as common", rateOf(dir, gbk("祝福油"), "/2"), "", {{gbk("祝福油")}, "", "/2"}},
        {"an added line without an item", addOf(dir, "1/100"),
         "爆率行格式不对：1/100（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"an added line without a rate", addOf(dir, gbk("祝福油 1")),
         "爆率行格式不对：祝福油 1（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"a count that is no number", addOf(dir, gbk("1/100 祝福油 x")),
         "爆率行格式不对：1/100 祝福油 x（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"a rate the server cannot drop by", addOf(dir, gbk("1/0 祝福油")),
         "爆率行格式不对：1/0 祝福油（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"a rate that never drops", addOf(dir, gbk("0/5 祝福油")),
         "爆率行格式不对：0/5 祝福油（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"a rate above one", addOf(dir, gbk("3/2 祝福油")),
         "爆率行格式不对：3/2 祝福油（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"a line break would add two lines", addOf(dir, gbk("1/100 祝福油\n")),
         "爆率行格式不对：1/100 祝福油\n（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"an escape hides in the item", addOf(dir, gbk("1/100 祝福\x1b油")),
         "爆率行格式不对：1/100 祝福\x1b油（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"a new name with an escape", renameOf(dir, gbk("祝福油"), "a\x1b"),
         "新物品名必须是一个名称，不能含有空格、|或换行：a\x1b"},
        {"more than a count", addOf(dir, gbk("1/100 祝福油 1 2")),
         "爆率行格式不对：1/100 祝福油 1 2（应为 爆率 物品 [数量]，如 1/100 祝福油 1）"},
        {"an added item GBK cannot hold", addOf(dir, "1/100 a\xFF"),
         "物品中有 GBK 无法表示的字符：a" + gbkToUtf8("\xFF")},
        {"an added line's blanks collapse",
         addOf(dir, gbk("  1/100   祝福油\t1 "), gbk(" *骷髅*｜鸡 | 鸡")),
         "",
         {{gbk("祝福油")}, "", "", gbk("1/100 祝福油 1"), gbk("祝福油"), {gbk("*骷髅*"), gbk("鸡")}}},
        {"an add for every table",
         addOf(dir, gbk("1/100 祝福油")),
         "",
         {{gbk("祝福油")}, "", "", gbk("1/100 祝福油"), gbk("祝福油")}},
    };
    // A dry run is passed in so that the request can be shown to keep the options it was given.
    JobOptions options;
    options.dryRun = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = request(c.typed, options);
        // A case with a message must be refused with exactly that text and is not looked at
        // further.
        if (!c.problem.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(made));
            EXPECT_EQ(std::get<std::string>(made), c.problem);
            continue;
        }
        // On an unexpected refusal the streamed message says which check refused it.
        ASSERT_TRUE(std::holds_alternative<CleanRequest>(made)) << std::get<std::string>(made);
        const CleanRequest& r = std::get<CleanRequest>(made);
        EXPECT_EQ(r.items, c.want.items);
        EXPECT_TRUE(r.options.keepFormat) << "every edit keeps every other byte";
        EXPECT_TRUE(r.options.dryRun) << "the options given are kept";
        ASSERT_TRUE(r.options.edit);
        EXPECT_EQ(r.options.edit->kind, c.typed.kind);
        EXPECT_EQ(r.options.edit->newItem, c.want.newItem);
        // The rate is only compared for a rate edit; the other kinds carry no change to check.
        if (c.typed.kind == EditKind::rate) {
            EXPECT_EQ(rateChangeText(r.options.edit->rate), c.want.rate);
        }
        EXPECT_EQ(r.options.edit->addedLine, c.want.addedLine);
        EXPECT_EQ(r.options.edit->addedItem, c.want.addedItem);
        EXPECT_EQ(r.options.edit->monsters, c.want.monsters);
    }
}

// An add names monsters of the server's monster table when one is found: any other name the server never reads.
TEST(EditRequest, AnAddNamesMonstersOfTheMonsterTable) {
    // No monster table is named and the program directory is empty, so the refusal of 鸡王 can only
    // come from the Monster.DB written under the same server tree as the drop directory.
    TempTree tree;
    ParadoxTableShape monsters;
    monsters.names = {gbk("鸡"), gbk("鹿")};
    tree.write("server/Mud2/DB/Monster.DB", paradoxTable(monsters));
    tree.write("server/Mir200/Envir/MonItems/鸡.txt", gbk("1/1 木剑\r\n"));
    const std::string directory = tree.path("server/Mir200/Envir/MonItems");
    const struct {
        const char* name;
        std::string monsters;
        std::string problem;  // "" when the request is made
    } cases[] = {
        {"monsters of the table", gbk("鸡|鹿"), ""},
        {"a name the table lacks is refused, named", gbk("鸡|鸡王"), gbk("怪物不在怪物库中：鸡王")},
        {"a pattern is no name", gbk("*鸡*"), ""},
        {"every drop table", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, not through request(), so the refusal is the GBK message and is
        // compared with gbk(...).
        const auto request = makeEditRequest(addOf(directory, gbk("1/10 金币 100"), c.monsters), {}, {});
        if (c.problem.empty()) {
            EXPECT_TRUE(std::holds_alternative<CleanRequest>(request));
        } else {
            ASSERT_TRUE(std::holds_alternative<InputProblem>(request));
            EXPECT_EQ(std::get<InputProblem>(request).message, c.problem);
        }
    }
}

// Patterns and names are GBK bytes. Each '?' and each step of '*' covers a whole one- or two-byte
// character, so a trail byte that equals '|' or a lead byte is never matched on its own.
TEST(EditRequest, MonstersFitTheirPatternsByCharacter) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string monster;
        bool fits;
    };
    const Case cases[] = {
        {"a name fits itself", gbk("鸡"), gbk("鸡"), true},
        {"and nothing longer", gbk("鸡"), gbk("鸡王"), false},
        {"a star inside", gbk("*骷髅*"), gbk("祝福骷髅王"), true},
        {"a star for nothing", gbk("*骷髅*"), gbk("骷髅"), true},
        {"a question mark is one two-byte character", gbk("?骷髅"), gbk("大骷髅"), true},
        {"and never none", gbk("?骷髅"), gbk("骷髅"), false},
        {"nor two", gbk("?骷髅"), gbk("白大骷髅"), false},
        {"the euro sign is one character", "?x", "\x80x", true},
        {"no pattern fits half a character: 7C ends 亅", "*|", "\x81\x7C", false},
        {"nor its lead byte alone", "\x81*", "\x81\x7C", false},
        {"a star fits a whole name", "*", gbk("任何怪物"), true},
        {"letters are bytes", "Boss", "boss", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monsterFits(c.pattern, c.monster), c.fits);
    }
    // monsterOf takes a walked path and keeps only the last part, without its ".txt" ending in
    // either case.
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(monsterOf(gbk("怪物") + sep + gbk("祝福骷髅.TXT")), gbk("祝福骷髅"));
    // 淺 ends in 5C, a "\" on Windows: a trail byte, not a separator.
    EXPECT_EQ(monsterOf("a" + sep +
                        "\x9C\x5C"
                        ".txt"),
              "\x9C\x5C");
}

// A tree with a table of each encoding, and what each edit leaves there.
struct TableFile {
    // A file under the tree, relative to the root, with '/' between folders and the name in GBK.
    std::string name;
    std::string before;
    // Compared as hex after the run, and again with `before` after the undo.
    std::string after;  // the same bytes when the edit leaves the file as it was
};

// The UTF-8 byte order mark.
const std::string kBom8 = "\xEF\xBB\xBF";
// The UTF-16 little-endian byte order mark; these files' bodies are written with utf16le.
const std::string kBom16 = "\xFF\xFE";

struct EditCase {
    const char* name;
    // Builds the edit from the tree's root, which only exists once the case is run.
    std::function<TypedEdit(const std::string& directory)> typed;
    std::vector<TableFile> files;
    // GBK names of the files that already hold the item the edit brings in.
    std::vector<std::string> alreadyDropping;  // names
    // Lines changed or added by the run, as linesRemoved counts them.
    int linesEdited;
    // The first line of the run's end message.
    std::string doneLine;
};

// The counts follow the files. In the rename, one line each in gbk.txt, utf8.txt, utf16.txt and
// both.txt gives 4: the comment line naming 祝福油 is kept, and both.txt already holds the new name.
// In the rate, x10 multiplies the denominator, so 1/100 becomes 1/1000 and 2/7 becomes 2/70,
// giving 1+2+1 = 4. In the add, *骷髅* picks four files. 黑骷髅 already drops 金条, so three lines are
// added, each with its file's line end; the UTF-16 file, which has no final line end, gets "\r\n"
// before the new line.
std::vector<EditCase> editCases() {
    return {
        {"rename",
         [](const std::string& d) { return renameOf(d, gbk("祝福油"), gbk("超级祝福油")); },
         {{"gbk.txt", gbk(";注释 祝福油\r\n1/100 祝福油 1\r\n1/50 苹果\r\n"),
           gbk(";注释 祝福油\r\n1/100 超级祝福油 1\r\n1/50 苹果\r\n")},
          {"sub/utf8.txt", kBom8 + "1/100  祝福油\n1/10 金条\n", kBom8 + "1/100  超级祝福油\n1/10 金条\n"},
          {"utf16.txt", kBom16 + utf16le(u"1/5 银条\r\n1/100 祝福油"),
           kBom16 + utf16le(u"1/5 银条\r\n1/100 超级祝福油")},
          {"both.txt", gbk("1/100 祝福油\n1/200 超级祝福油\n"), gbk("1/100 超级祝福油\n1/200 超级祝福油\n")},
          {"other.txt", gbk("1/50 苹果\r\n"), gbk("1/50 苹果\r\n")}},
         {"both.txt"},
         4,
         "替换完毕。"},
        {"rate",
         [](const std::string& d) { return rateOf(d, gbk("祝福油|金条"), "x10"); },
         {{"gbk.txt", gbk("1/100 祝福油 1\r\n1/50 苹果\r\n"), gbk("1/1000 祝福油 1\r\n1/50 苹果\r\n")},
          {"sub/utf8.txt", "1/100 祝福油\n 2/7 金条\n", "1/1000 祝福油\n 2/70 金条\n"},
          {"utf16.txt", kBom16 + utf16le(u"1/5 银条\r\n1/100 祝福油"), kBom16 + utf16le(u"1/5 银条\r\n1/1000 祝福油")},
          {"other.txt", gbk("1/50 苹果\r\n"), gbk("1/50 苹果\r\n")}},
         {},
         4,
         "改爆率完毕。"},
        {"add",
         [](const std::string& d) { return addOf(d, gbk("1/100 金条 1"), gbk("*骷髅*")); },
         {{gbk("骷髅王.txt"), gbk("1/5 银条\r\n"), gbk("1/5 银条\r\n1/100 金条 1\r\n")},
          {gbk("sub/小骷髅.txt"), kBom8 + "1/5 银条\n", kBom8 + "1/5 银条\n1/100 金条 1\n"},
          {gbk("白骷髅.TXT"), kBom16 + utf16le(u"1/5 银条\r\n1/9 苹果"),
           kBom16 + utf16le(u"1/5 银条\r\n1/9 苹果\r\n1/100 金条 1")},
          {gbk("黑骷髅.txt"), gbk("1/50 金条\r\n"), gbk("1/50 金条\r\n")},
          // Not asked for: left as it was, and never counted as dropping the item.
          {gbk("鸡.txt"), gbk("1/5 金条\r\n"), gbk("1/5 金条\r\n")}},
         {gbk("黑骷髅.txt")},
         3,
         "加爆率完毕。"},
    };
}

// `state` is declared before `stateFolder`, so the temporary tree exists when StateFolder is built
// from its root.
class EditRunTest : public ::testing::Test {
protected:
    TempTree state;
    StateFolder stateFolder{state.root()};
};

// Each edit: the preview lists what the run then does and writes nothing; the run changes exactly the edited
// bytes in each file's own encoding and line ends; its record reads back as the run; undo gives back every byte.
TEST_F(EditRunTest, EachEditPreviewRunRecordAndUndo) {
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (const TableFile& f : c.files)
            tree.write(gbkToUtf8(f.name), f.before);
        // The directory is passed in GBK, as typed input is.
        const TypedEdit typed = c.typed(gbk(tree.root()));

        // The preview runs first, while every file still holds its `before` bytes, so its lines
        // can later be compared with the real run's.
        JobOptions dry;
        dry.dryRun = true;
        const JobResult preview = runEdit(typed, dry);
        for (const TableFile& f : c.files)
            EXPECT_EQ(tree.read(gbkToUtf8(f.name)), f.before) << "the preview wrote " << gbkToUtf8(f.name);

        // keepRecord gives the run a record name, which the manifest read and the undo below both
        // need.
        JobOptions real;
        real.keepRecord = true;
        const JobResult run = runEdit(typed, real);
        ASSERT_TRUE(run.ran);
        for (const TableFile& f : c.files)
            EXPECT_EQ(hexBytes(tree.read(gbkToUtf8(f.name))), hexBytes(f.after)) << gbkToUtf8(f.name);
        EXPECT_EQ(linesRemoved(run), c.linesEdited);
        EXPECT_TRUE(run.leftAlone.empty());
        EXPECT_TRUE(run.notDropTables.empty());
        ASSERT_TRUE(run.edit);
        EXPECT_EQ(run.edit->kind, typed.kind);
        // Expected paths are built the way the walk names them.
        std::vector<std::string> already;
        for (const std::string& name : c.alreadyDropping)
            already.push_back(walkedPath(tree, gbkToUtf8(name)));
        EXPECT_EQ(run.alreadyDropping, already);
        // Only the first line of the end message is checked here; nameAsItIs is passed to endLines
        // along with the run.
        EXPECT_EQ(gbkToUtf8(endLines(run, nameAsItIs).at(0)), c.doneLine);
        EXPECT_EQ(gbkToUtf8(endLines(preview, nameAsItIs).at(0)), "预览完毕。");

        // Preview = run: the same files, lines, before and after, and the same files already dropping.
        ASSERT_EQ(preview.cleaned.size(), run.cleaned.size());
        // Flattens a result to one string per line: path, line number, item, text before and text
        // after, so two results compare in a single check.
        const auto linesOf = [](const JobResult& r) {
            std::vector<std::string> lines;
            for (const CleanedFile& file : r.cleaned)
                for (const RemovedLine& line : file.lines)
                    lines.push_back(file.path + "|" + std::to_string(line.number) + "|" + std::to_string(line.item) +
                                    "|" + line.text + "|" + line.after);
            return lines;
        };
        EXPECT_EQ(linesOf(preview), linesOf(run));
        EXPECT_EQ(preview.alreadyDropping, run.alreadyDropping);
        EXPECT_EQ(preview.linesRemovedPerItem, run.linesRemovedPerItem);

        // The record names the edit and shows the run again, lines, after and all.
        ASSERT_FALSE(run.recordName.empty());
        const std::optional<RunManifest> manifest = readRunManifest(run.recordName);
        ASSERT_TRUE(manifest);
        ASSERT_TRUE(manifest->edit);
        EXPECT_EQ(manifest->edit->kind, typed.kind);
        EXPECT_EQ(manifest->edit->newItem, run.edit->newItem);
        EXPECT_EQ(rateChangeText(manifest->edit->rate), rateChangeText(run.edit->rate));
        EXPECT_EQ(manifest->edit->addedLine, run.edit->addedLine);
        EXPECT_EQ(manifest->edit->monsters, run.edit->monsters);
        EXPECT_TRUE(manifest->keepFormat);
        // Two sources must show the same run: the lines stored with the record, and the run's own
        // removed-lines text read back with removedLinesOf(..., true).
        for (const auto& lines : {readRemovedLines(run.recordName), std::optional<std::vector<CleanedFile>>(
                                                                        removedLinesOf(removedLinesText(run), true))}) {
            const JobResult shown = recordedResult(*manifest, lines);
            EXPECT_EQ(linesOf(shown), linesOf(run));
            EXPECT_EQ(shown.linesRemovedPerItem, run.linesRemovedPerItem);
            EXPECT_EQ(shown.alreadyDropping, run.alreadyDropping);
            ASSERT_TRUE(shown.edit);
            EXPECT_EQ(shown.edit->kind, typed.kind);
        }
        // The history entry built from the manifest must name the edit's action, not that of a
        // clean.
        const std::vector<RunHistoryEntry> history = runStates({*manifest});
        EXPECT_EQ(gbkToUtf8(runActionMessage(history.at(0))), typed.kind == EditKind::rename ? "替换物品"
                                                              : typed.kind == EditKind::rate ? "改爆率"
                                                                                             : "加爆率");

        // Undo must put back every byte, so each file is compared with `before` as hex.
        const UndoResult undone = undoRun(run.recordName, false);
        ASSERT_TRUE(undone.ran) << gbkToUtf8(undone.refusal);
        EXPECT_TRUE(undone.leftAlone.empty());
        for (const TableFile& f : c.files)
            EXPECT_EQ(hexBytes(tree.read(gbkToUtf8(f.name))), hexBytes(f.before)) << gbkToUtf8(f.name);
    }
}

// The end of an edit as a window's message box says it: its own first line and mode, what the edit was, its
// counts, and the files that already drop the item it brings in.
TEST_F(EditRunTest, TheEndOfAnEditSaysWhatItDid) {
    struct Case {
        const char* name;
        std::function<TypedEdit(const std::string& directory)> typed;
        bool dryRun;
        // Each placeholder is three characters long, which the replace below relies on.
        std::string message;  // with {a} and {b} for the paths of a.txt and b.txt
    };
    const Case cases[] = {
        {"a rate change", [](const std::string& d) { return rateOf(d, gbk("祝福油|金条|银条"), "/2"); }, false,
         "改爆率完毕。\n方式：只修改匹配的行，其余内容一字不改。\n改爆率：/2\n"
         "共检查 2 个文件，其中 2 个文件修改了 3 行。\n祝福油：修改 2 行\n金条：修改 1 行\n未匹配任何行的物品：银条\n"
         "银条：是不是要找：金条？"},
        {"an add's preview, one table dropping the item already",
         [](const std::string& d) { return addOf(d, gbk("1/100 金条 1")); }, true,
         "预览完毕。\n预览：没有写入任何文件。\n方式：只在文件末尾加入一行，其余内容一字不改。\n"
         "加爆率：1/100 金条 1\n共检查 2 个文件，其中 1 个文件将加入 1 行。\n有 1 个文件已有该物品，未加入：\n{b}"},
        {"an add that every table refuses", [](const std::string& d) { return addOf(d, gbk("1/100 祝福油")); }, false,
         "没有文件加入这一行：1/100 祝福油\n加爆率完毕。\n方式：只在文件末尾加入一行，其余内容一字不改。\n"
         "加爆率：1/100 祝福油\n共检查 2 个文件，其中 0 个文件加入了 0 行。\n有 2 "
         "个文件已有该物品，未加入：\n{a}\n{b}"},
        {"a rename", [](const std::string& d) { return renameOf(d, gbk("祝福油"), gbk("金条")); }, true,
         "预览完毕。\n预览：没有写入任何文件。\n方式：只修改匹配的行，其余内容一字不改。\n替换物品：祝福油 → 金条\n"
         "共检查 2 个文件，其中 2 个文件将修改 2 行。\n祝福油：将修改 2 行\n"
         "有 1 个文件已有该物品，替换后该物品出现两次：\n{b}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // a.txt holds 祝福油 only; b.txt holds 祝福油 and 金条. So /2 changes 祝福油 in two files and 金条 in
        // b.txt, and finds no 银条. Adding 金条 skips b.txt, adding 祝福油 skips both files, and renaming
        // to 金条 leaves b.txt with 金条 twice.
        tree.write("a.txt", gbk("1/100 祝福油\r\n"));
        tree.write("b.txt", gbk("1/50 祝福油\r\n1/9 金条\r\n"));
        JobOptions options;
        options.dryRun = c.dryRun;
        const JobResult result = runEdit(c.typed(gbk(tree.root())), options);
        // The files are named in walk order, which is the folder's: either order of the two.
        std::string want = c.message;
        // The same message with the two paths exchanged, for a walk that reaches b.txt first.
        std::string swapped = c.message;
        for (const auto& [mark, name, other] :
             {std::tuple{"{a}", "a.txt", "b.txt"}, std::tuple{"{b}", "b.txt", "a.txt"}}) {
            // Each mark appears at most once, so a single find and replace per mark is enough.
            if (const auto at = want.find(mark); at != std::string::npos)
                want.replace(at, 3, gbkToUtf8(walkedPath(tree, name)));
            if (const auto at = swapped.find(mark); at != std::string::npos)
                swapped.replace(at, 3, gbkToUtf8(walkedPath(tree, other)));
        }
        // The message is GBK and is turned into UTF-8 to compare with the cases.
        const std::string got = gbkToUtf8(finalMessage(result));
        // Either order is accepted: a match with the exchanged text passes, and anything else must
        // match the first order.
        if (got != swapped) {
            EXPECT_EQ(got, want);
        }
    }
}

// removed-lines.txt of an edit, read back: a changed line splits at its arrow (the middle one, when the new name
// brings one of its own), an added line is marked "+".
TEST(RemovedLinesText, AnEditsLinesReadBackWithTheirAfter) {
    struct Line {
        std::string before;
        std::string after;
    };
    const std::vector<Line> lines = {
        {gbk("1/100 祝福油 1"), gbk("1/1000 祝福油 1")},
        {"", gbk("1/100 金条")},
        {gbk(" 1/5  旧名"), gbk(" 1/5  →")},
        {gbk("1/5 → x"), gbk("1/50 → x")},
    };
    JobResult result;
    result.edit = DropEdit{};
    CleanedFile file{gbk("/srv/祝.txt"), {}};
    for (std::size_t i = 0; i < lines.size(); ++i)
        file.lines.push_back({static_cast<int>(i + 1), 0, lines[i].before, lines[i].after});
    result.cleaned = {file};
    // The text is written both ways and must read back the same each time.
    for (const bool forWindows : {false, true}) {
        SCOPED_TRACE(forWindows ? "Windows" : "elsewhere");
        const std::string text = removedLinesText(result, forWindows);
        EXPECT_NE(text.find("    2: + 1/100 \xE9\x87\x91\xE6\x9D\xA1"), std::string::npos) << text;
        // With the flag set, each line is split back into its before and its after.
        const std::vector<CleanedFile> read = removedLinesOf(text, true);
        ASSERT_EQ(read.size(), 1u);
        ASSERT_EQ(read[0].lines.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read[0].lines[i].number, static_cast<int>(i + 1));
            EXPECT_EQ(hexBytes(read[0].lines[i].text), hexBytes(lines[i].before));
            EXPECT_EQ(hexBytes(read[0].lines[i].after), hexBytes(lines[i].after));
        }
        // A removal's lines keep their arrows.
        EXPECT_EQ(removedLinesOf(text)[0].lines[3].text, lines[3].before + gbk(" → ") + lines[3].after);
    }
}

// A table swapped for a link between two files of a writing edit is never written through, and is named; the
// other table is edited all the same.
TEST_F(EditRunTest, ATableSwappedForALinkIsNeverWrittenThrough) {
#ifdef _WIN32
    // The test needs symlink() and rename() from POSIX.
    GTEST_SKIP() << "Linux only: swaps a file for a symbolic link";
#else
    TempTree tree;
    TempTree outside;
    const std::string secret = gbk("1/1 祝福油\r\n");
    outside.write("secret.txt", secret);
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    tree.write("b.txt", gbk("1/100 祝福油\r\n"));
    std::string swapped;
    JobOptions options;
    // With one worker the files are done one after the other, so the hook at the first progress
    // falls between the two writes.
    options.workers = 1;  // the swap comes between the two files
    options.keepRecord = true;
    const JobResult result = runEdit(rateOf(gbk(tree.root()), gbk("祝福油"), "x10"), options, [&](int done) {
        // Acts once, after the first file is done.
        if (done != 1) return;
        // The file still holding its old line is the one not yet written, so that is the one
        // swapped.
        swapped = tree.read("a.txt") == gbk("1/100 祝福油\r\n") ? "a.txt" : "b.txt";
        // The link is made beside the file, then renamed over it in one step, so the file is never
        // missing while it is swapped.
        const std::string link = tree.path(swapped) + ".swap";
        ASSERT_EQ(::symlink(outside.path("secret.txt").c_str(), link.c_str()), 0);
        ASSERT_EQ(::rename(link.c_str(), tree.path(swapped).c_str()), 0);
    });
    ASSERT_FALSE(swapped.empty());
    // Nothing was written through the link: the outside file keeps its bytes.
    EXPECT_EQ(outside.read("secret.txt"), secret);
    // The swapped file is the only one left alone, named by its walked path and with the link
    // reason.
    ASSERT_EQ(result.leftAlone.size(), 1u);
    EXPECT_EQ(result.leftAlone[0].path, walkedPath(tree, swapped));
    EXPECT_EQ(result.leftAlone[0].reason, LeftAloneReason::link);
    // The file done before the swap was still edited: 1/100 became 1/1000.
    EXPECT_EQ(tree.read(swapped == "a.txt" ? "b.txt" : "a.txt"), gbk("1/1000 祝福油\r\n"));
    // The undo does not follow the link either.
    const UndoResult undone = undoRun(result.recordName, false);
    // Only the file the run actually wrote is restored, and the outside file stays as it was.
    EXPECT_EQ(undone.restored.size(), 1u);
    EXPECT_EQ(outside.read("secret.txt"), secret);
#endif
}

}  // namespace
