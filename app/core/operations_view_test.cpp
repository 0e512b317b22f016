// The operations window as data: which boxes each operation shows, and what its boxes become — the request
// a click runs, or the problem shown instead.
#include "app/core/operations_view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/core/result_view.h"
#include "sys/codepage.h"
#include "testsupport/gbk.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/reference_models.h"
#include "testsupport/temp_tree.h"

namespace {

std::u16string utf16Of(const std::string& utf8) {
    return gbkToUtf16(utf8ToGbk(utf8, '?'));
}

struct QuietSink final : JobSink {};

std::string captionOf(const OperationBox& box) {
    return box.caption ? utf8OfUnits(box.caption) : "-";
}

}  // namespace

// Each operation shows the boxes it reads and no other; 执行 only for those that write.
TEST(OperationsView, EachOperationShowsItsBoxesAndOnlyTheWritersRun) {
    struct Case {
        Operation operation;
        const char* name;
        const char* first;
        const char* second;
        bool writes;
    };
    const Case cases[] = {
        {Operation::find, "查找", "物品", "-", false},     {Operation::rename, "替换物品", "原物品", "新物品", true},
        {Operation::rate, "改爆率", "物品", "爆率", true}, {Operation::add, "加爆率", "爆率行", "怪物", true},
        {Operation::check, "检查", "-", "-", false},
    };
    ASSERT_EQ(operationDesigns().size(), std::size(cases)) << "the chooser offers each operation once";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(operationDesigns()[i].operation, c.operation) << "the chooser's order";
        const OperationDesign& design = operationDesign(c.operation);
        EXPECT_EQ(utf8OfUnits(design.name), c.name);
        EXPECT_EQ(captionOf(design.boxes[0]), c.first);
        EXPECT_EQ(captionOf(design.boxes[1]), c.second);
        EXPECT_EQ(design.writes, c.writes);
    }
    EXPECT_EQ(utf8OfUnits(operationDesign(Operation::rate).boxes[1].hint), "1/100 设为；x10 更稀有；/2 更常见");
    EXPECT_EQ(utf8OfUnits(operationDesign(Operation::add).boxes[0].hint), "1/100 物品 [数量]");
    EXPECT_EQ(utf8OfUnits(operationDesign(Operation::add).boxes[1].hint), "名称或 *骷髅*，空为全部");
}

// The window's controls: every id and name once, all inside the client area, none over another.
TEST(OperationsView, ControlsHaveOwnNamesAndDoNotOverlap) {
    std::set<int> ids;
    std::set<std::u16string> names;
    const auto controls = operationsControls();
    for (const OperationsControl& a : controls) {
        SCOPED_TRACE(utf8OfUnits(a.name));
        EXPECT_TRUE(ids.insert(a.id).second);
        EXPECT_TRUE(names.insert(a.name).second);
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + a.width, kOperationsWidth);
        EXPECT_LE(a.y + a.height, kOperationsHeight);
        for (const OperationsControl& b : controls) {
            if (&a == &b) continue;
            const bool apart =
                a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << utf8OfUnits(b.name);
        }
    }
}

// The boxes go to the fields of the edit that reads them: 加爆率's first box is the line, not an item list.
TEST(OperationsView, BoxesBecomeTheEditsFields) {
    struct Case {
        Operation operation;
        EditKind kind;
        std::string items, value, monsters;
    };
    const Case cases[] = {
        {Operation::rename, EditKind::rename, gbk("祝福油"), gbk("超级祝福油"), ""},
        {Operation::rate, EditKind::rate, gbk("祝福油"), gbk("超级祝福油"), ""},
        {Operation::add, EditKind::add, "", gbk("祝福油"), gbk("超级祝福油")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8OfUnits(operationDesign(c.operation).name));
        const TypedEdit typed = typedEdit({c.operation, u"D:\\怪物", {u"祝福油", u"超级祝福油"}});
        EXPECT_EQ(typed.kind, c.kind);
        EXPECT_EQ(typed.directory, gbk("D:\\怪物"));
        EXPECT_EQ(typed.items, c.items);
        EXPECT_EQ(typed.value, c.value);
        EXPECT_EQ(typed.monsters, c.monsters);
    }
    // A character GBK lacks is never taken for "?": the request refuses FF.
    EXPECT_EQ(typedEdit({Operation::rename, u"d", {u"祝福油", u"\U0001F600"}}).value, "\xFF");
}

// A look needs a tree and items; its problems are a clean's, with its own words for an empty list.
TEST(OperationsView, FindRequestOrItsProblem) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    const std::u16string root = utf16Of(tree.root());
    struct Case {
        const char* name;
        std::u16string directory, items;
        std::string problem;              // "" for a request
        std::vector<std::string> items_;  // of the request
    };
    const Case cases[] = {
        {"no directory", u"", u"祝福油", gbk("请输入怪物目录"), {}},
        {"only blanks and bars", root, u" | ", gbk("没有要查找的物品。"), {}},
        {"items trimmed, each once", root, u" 祝福油|金条|祝福油", "", {gbk("祝福油"), gbk("金条")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 查找 reads only the first box; the second, hidden, holds what another operation left there.
        const OperationRequest request = operationRequest({Operation::find, c.directory, {c.items, u"x10"}}, false, {});
        if (!c.problem.empty()) {
            ASSERT_TRUE(std::holds_alternative<InputProblem>(request));
            EXPECT_EQ(std::get<InputProblem>(request).message, c.problem);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<FindRequest>(request));
        EXPECT_EQ(std::get<FindRequest>(request).items, c.items_);
    }
}

// An edit's preview writes nothing and keeps no record; its real run keeps one, which 撤销 takes back. A check
// reads the directory alone.
TEST(OperationsView, EditAndCheckRequests) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    const std::u16string root = utf16Of(tree.root());
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "preview" : "run");
        const OperationRequest request =
            operationRequest({Operation::rename, root, {u"祝福油", u"超级祝福油"}}, dryRun, {});
        ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
        const CleanRequest& clean = std::get<CleanRequest>(request);
        EXPECT_EQ(clean.items, std::vector<std::string>{gbk("祝福油")});
        ASSERT_TRUE(clean.options.edit.has_value());
        EXPECT_EQ(clean.options.edit->newItem, gbk("超级祝福油"));
        EXPECT_EQ(clean.options.dryRun, dryRun);
        EXPECT_EQ(clean.options.keepRecord, !dryRun);
    }
    const OperationRequest check = operationRequest({Operation::check, root, {u"祝福油", u""}}, true, {});
    ASSERT_TRUE(std::holds_alternative<CheckRequest>(check));
    EXPECT_EQ(std::get<CheckRequest>(check).directory, tree.root());
    const OperationRequest none = operationRequest({Operation::check, u"", {}}, true, {});
    ASSERT_TRUE(std::holds_alternative<InputProblem>(none));
    EXPECT_EQ(std::get<InputProblem>(none).message, gbk("请输入怪物目录"));
}

// 预览删除 after a check: a cleaning of the checked tree (typed relative, so below the program's folder) of every
// item the table lacks, each once; the preview writes nothing, and the run it offers takes out only the dead
// lines, every other byte kept, with a record to take it back. A check that found no missing item offers none.
TEST(OperationsView, RemovalOfTheItemsTheCheckFoundMissing) {
    TempTree tree;
    ParadoxTableShape shape;
    shape.names = {gbk("金条")};
    tree.write("DB/StdItems.DB", paradoxTable(shape));
    const std::string chicken = gbk("1/100  祝福由\n;1/2 祝福由\n1/50 金条\n1/9 银棒 2");
    const std::string deer = gbk("1/10\t金条\r\n1/10 祝福由\r\n");
    tree.write("MonItems/鸡.txt", chicken);
    tree.write("MonItems/鹿.txt", deer);
    const auto check = makeCheckRequest({"MonItems", ""}, tree.root());
    ASSERT_TRUE(std::holds_alternative<CheckRequest>(check));
    QuietSink sink;
    const CheckResult checked = runCheck(std::get<CheckRequest>(check), sink);
    ASSERT_EQ(missingItems(checked), (std::vector<std::string>{gbk("祝福由"), gbk("银棒")}));

    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "preview" : "run");
        const OperationRequest request = removalRequest(checked, dryRun, tree.root());
        ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
        const CleanRequest& clean = std::get<CleanRequest>(request);
        EXPECT_EQ(clean.items, missingItems(checked));
        EXPECT_EQ(clean.directory, "MonItems");
        EXPECT_TRUE(clean.options.keepFormat);
        EXPECT_FALSE(clean.options.edit.has_value());
        EXPECT_EQ(clean.options.dryRun, dryRun);
        EXPECT_EQ(clean.options.keepRecord, !dryRun);
    }

    const WindowJobMaker jobs = removalJobs(checked);
    auto preview = jobs(true, tree.root());
    ASSERT_TRUE(std::holds_alternative<WindowJob>(preview));
    const WindowResult previewed = std::get<WindowJob>(preview)(sink, {});
    ASSERT_TRUE(std::holds_alternative<JobResult>(previewed));
    EXPECT_EQ(std::get<JobResult>(previewed).cleaned.size(), 2u);
    EXPECT_EQ(tree.read("MonItems/鸡.txt"), chicken);
    EXPECT_EQ(tree.read("MonItems/鹿.txt"), deer);

    auto run = jobs(false, tree.root());
    ASSERT_TRUE(std::holds_alternative<WindowJob>(run));
    const WindowResult ran = std::get<WindowJob>(run)(sink, {});
    ASSERT_TRUE(std::holds_alternative<JobResult>(ran));
    EXPECT_FALSE(std::get<JobResult>(ran).recordName.empty());
    EXPECT_EQ(tree.read("MonItems/鸡.txt"), gbk(";1/2 祝福由\n1/50 金条\n"));
    EXPECT_EQ(tree.read("MonItems/鹿.txt"), gbk("1/10\t金条\r\n"));

    CheckResult clean = checked;
    std::erase_if(clean.findings, [](const Finding& f) { return f.kind == FindingKind::notInItemTable; });
    const OperationRequest none = removalRequest(clean, true, tree.root());
    ASSERT_TRUE(std::holds_alternative<InputProblem>(none));
    EXPECT_EQ(std::get<InputProblem>(none).message, gbk("没有要删除的物品。"));
}
