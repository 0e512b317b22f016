// The result dialog's model, which both windows draw: what its summary says when nothing was found, which
// rows open to their lines and which are red, and what an undo says in place of the summary.
#include "app/core/result_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/gbk.h"
#include "testsupport/reference_models.h"

namespace {

JobResult checkedFiles(bool dryRun, int cleanedFiles) {
    JobResult result;
    result.ran = true;
    result.dryRun = dryRun;
    result.fileTotal = result.fileDone = 12;
    result.items = {gbk("祝福油"), gbk("银条")};
    result.linesRemovedPerItem = {cleanedFiles, 0};
    for (int i = 0; i < cleanedFiles; ++i)
        result.cleaned.push_back({gbk("怪物") + std::to_string(i) + ".txt", {{5, 0, gbk("1/100 祝福油")}}});
    return result;
}

std::vector<std::u16string> headings(const ResultModel& model) {
    std::vector<std::u16string> texts;
    for (const ResultGroupRows& group : model.groups)
        texts.push_back(group.heading.text);
    return texts;
}

}  // namespace

// A run stopped or killed part-way, shown again from its record, says it was interrupted, never that it finished
// or that the items were found nowhere: it did not look everywhere.
TEST(ResultModelTest, AnInterruptedRunSaysSo) {
    for (const int cleanedFiles : {0, 2}) {
        SCOPED_TRACE(cleanedFiles);
        JobResult result = checkedFiles(false, cleanedFiles);
        result.stopped = true;
        result.fileDone = 5;
        const ResultModel model = resultModel(result);
        EXPECT_TRUE(model.summary.starts_with(u"清理已中断。\n")) << utf8OfUnits(model.summary);
        EXPECT_EQ(model.summary.find(u"清理完毕"), std::u16string::npos);
        EXPECT_EQ(model.summary.find(u"没有找到"), std::u16string::npos);
    }
}

// A run that removed nothing says so first, in a preview too, which ends with "预览完毕。", never "清理完毕。".
TEST(ResultModelTest, NothingFoundComesFirst) {
    struct Case {
        const char* name;
        bool dryRun;
        std::u16string summary;
    };
    const Case cases[] = {
        {"cleaning", false,
         u"没有找到要删除的物品：祝福油、银条\n清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 12 "
         u"个文件，其中 0 个文件删除了 0 行。"},
        {"preview", true,
         u"没有找到要删除的物品：祝福油、银条\n预览完毕。\n预览：没有写入任何文件。\n"
         u"方式：删除匹配的行，并统一空格、换行和编码。\n共检查 12 个文件，其中 0 个文件将删除 0 行。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResultModel model = resultModel(checkedFiles(c.dryRun, 0));
        EXPECT_EQ(model.summary, c.summary);
        EXPECT_EQ(headings(model), std::vector<std::u16string>{u"未匹配任何行的物品（2 个）"});
        EXPECT_TRUE(model.groups[0].heading.colour.has_value());
        for (const ResultRow& item : model.groups[0].members)
            EXPECT_TRUE(item.colour.has_value()) << "every item without a match is red";
    }
}

// Each file's row knows its file, whose lines it opens to; up to kFilesOpenedAtStart files open at once.
TEST(ResultModelTest, FileRowsOpenToTheirLines) {
    struct Case {
        int files;
        std::u16string heading;
        std::u16string lastRow;
        bool open;
    };
    static_assert(kFilesOpenedAtStart == 10);
    const Case cases[] = {
        {10, u"删除了行的文件（10 个）", u"怪物9.txt（删除 1 行）", true},
        {11, u"删除了行的文件（11 个）", u"怪物10.txt（删除 1 行）", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        const JobResult result = checkedFiles(false, c.files);
        const ResultModel model = resultModel(result);
        ASSERT_EQ(headings(model), (std::vector<std::u16string>{c.heading, u"未匹配任何行的物品（1 个）"}));
        const ResultRow& last = model.groups[0].members.back();
        EXPECT_EQ(last.text, c.lastRow);
        ASSERT_EQ(last.cleanedFile, static_cast<std::size_t>(c.files - 1));
        EXPECT_FALSE(last.colour.has_value());
        EXPECT_EQ(resultLineRows(result.cleaned[*last.cleanedFile]),
                  std::vector<std::u16string>{u"第 5 行：1/100 祝福油"});
        EXPECT_EQ(model.filesOpenAtStart, c.open);
    }
}

// Files that are no drop tables have their own group after the files left alone, in the list's own colour:
// nothing went wrong with them.
TEST(ResultModelTest, FilesThatAreNoDropTablesAreListedApart) {
    JobResult result = checkedFiles(false, 1);
    result.leftAlone = {{gbk("/srv/只读.txt"), LeftAloneReason::readOnly, {}}};
    result.notDropTables = {gbk("/srv/说明.txt"), gbk("/srv/npc/脚本.txt")};
    const ResultModel model = resultModel(result);
    ASSERT_EQ(headings(model),
              (std::vector<std::u16string>{u"删除了行的文件（1 个）", u"保持原样的文件（1 个）",
                                           u"不像爆率文件的文件（2 个）", u"未匹配任何行的物品（1 个）"}));
    const ResultGroupRows& notDrop = model.groups[2];
    EXPECT_FALSE(notDrop.heading.colour.has_value());
    ASSERT_EQ(notDrop.members.size(), 2u);
    EXPECT_EQ(notDrop.members[0].text, u"/srv/说明.txt");
    EXPECT_EQ(notDrop.members[1].text, u"/srv/npc/脚本.txt");
    for (const ResultRow& file : notDrop.members) {
        EXPECT_FALSE(file.colour.has_value());
        EXPECT_FALSE(file.cleanedFile.has_value()) << "it has no lines to open to";
    }
}

TEST(ResultModelTest, AnUndoSaysWhatItPutBack) {
    UndoResult undone;
    undone.ran = true;
    undone.restored = {gbk("/srv/a.txt"), gbk("/srv/b.txt")};
    undone.leftAlone = {{gbk("/srv/怪物.txt"), LeftAloneReason::changedSinceRun, {}}};
    undone.recordFolder = "/state/velmora/runs/20261212-171530-124a";
    EXPECT_EQ(undoSummary(undone),
              u"撤销完毕。\n已恢复 2 个文件。\n有 1 个文件未恢复，已保持原样：\n/srv/怪物.txt（清理后已被改动）\n"
              u"运行记录：/state/velmora/runs/20261212-171530-124a");
}

namespace {

std::vector<std::u16string> rowsOf(const ResultGroupRows& group) {
    std::vector<std::u16string> texts;
    for (const ResultRow& row : group.members)
        texts.push_back(row.text);
    return texts;
}

FoundLine foundLine(const std::string& monster, int number, const std::string& text) {
    return {gbk("/srv/") + monster + ".txt", monster, number, "1/100", text};
}

}  // namespace

// A look lists its lines by item, the items found nowhere in red; after a stop it cannot say which items the
// tree lacks, so it names none.
TEST(ResultModelTest, FindGroupsByItemAndRedsTheItemsFoundNowhere) {
    FindResult result;
    result.ran = true;
    result.fileTotal = result.fileDone = 5;
    result.items = {
        {gbk("祝福油"), {foundLine(gbk("鸡"), 2, gbk("1/100 祝福油")), foundLine(gbk("鹿"), 7, gbk("1/9  祝福油  2"))}},
        {gbk("金条"), {foundLine(gbk("鸡"), 3, gbk("1/50 金条"))}},
        {gbk("银条"), {}}};
    result.leftAlone = {{gbk("/srv/坏.txt"), LeftAloneReason::badUtf8, ""}};
    result.notDropTables = {gbk("/srv/说明.txt")};

    const ResultModel model = resultModel(result);
    EXPECT_EQ(std::u16string(model.title), u"查找结果");
    EXPECT_EQ(model.summary,
              u"查找完毕。\n共查找 5 个文件，其中 2 个文件有 3 行。\n没有找到的物品：银条\n"
              u"有 1 个文件未能处理，已保持原样，见下方列表。");
    EXPECT_EQ(headings(model),
              (std::vector<std::u16string>{u"祝福油：找到 2 行", u"金条：找到 1 行", u"没有找到的物品（1 个）",
                                           u"无法读取的文件（1 个）", u"不像爆率文件的文件（1 个）"}));
    // Blanks of the line as it stands are kept: the administrator sees the line they will open.
    EXPECT_EQ(rowsOf(model.groups[0]), (std::vector<std::u16string>{u"鸡:2: 1/100 祝福油", u"鹿:7: 1/9  祝福油  2"}));
    EXPECT_EQ(rowsOf(model.groups[3]), std::vector<std::u16string>{u"/srv/坏.txt（UTF-8 编码有误）"});
    for (std::size_t i = 0; i < model.groups.size(); ++i) {
        SCOPED_TRACE(i);
        const bool red = i == 2;
        EXPECT_EQ(model.groups[i].heading.colour.has_value(), red);
        for (const ResultRow& row : model.groups[i].members) {
            EXPECT_EQ(row.colour.has_value(), red);
            EXPECT_FALSE(row.cleanedFile.has_value()) << "a look's rows open to nothing";
        }
    }
    EXPECT_FALSE(model.buttons.openRecordShown || model.buttons.undoShown || model.buttons.startCleaningShown);

    result.stopped = true;
    const ResultModel stopped = resultModel(result);
    EXPECT_TRUE(stopped.summary.starts_with(u"查找已中断。\n")) << utf8OfUnits(stopped.summary);
    EXPECT_EQ(stopped.summary.find(u"银条"), std::u16string::npos);
    EXPECT_EQ(headings(stopped).size(), 4u);
}

// A check's findings: the lines of each missing item together with their count, so that one rename mends them,
// then the other kinds in their order, a whole file by its path.
TEST(ResultModelTest, CheckGroupsMissingItemsByItemAndTheRestByKind) {
    CheckResult result;
    result.ran = true;
    result.fileTotal = result.fileDone = 4;
    result.itemTable = gbk("/srv/StdItems.DB");
    result.itemTableNames = 508;
    const std::string chicken = gbk("/srv/鸡.txt");
    result.findings = {
        {FindingKind::unknownLine, chicken, gbk("鸡"), 1, gbk("abc"), ""},
        {FindingKind::notInItemTable, chicken, gbk("鸡"), 2, gbk("1/100 祝福由"), gbk("祝福由")},
        {FindingKind::badRate, chicken, gbk("鸡"), 3, gbk("1/0 金条"), gbk("金条")},
        {FindingKind::notInItemTable, chicken, gbk("鸡"), 4, gbk("1/100 银棒"), gbk("银棒")},
        {FindingKind::notInItemTable, gbk("/srv/鹿.txt"), gbk("鹿"), 9, gbk("1/10 祝福由"), gbk("祝福由")},
        {FindingKind::notDropTable, gbk("/srv/说明.txt"), gbk("说明"), 0, "", ""},
    };
    const ResultModel model = resultModel(result);
    EXPECT_EQ(std::u16string(model.title), u"检查结果");
    EXPECT_EQ(model.summary, u"检查完毕。\n共检查 4 个文件，发现 6 个问题。\n物品库：/srv/StdItems.DB（508 个物品）");
    EXPECT_EQ(headings(model),
              (std::vector<std::u16string>{u"不在物品库中：祝福由（2 行）", u"不在物品库中：银棒（1 行）",
                                           u"爆率无效：1 行", u"无法识别的行：1 行", u"不像爆率文件：1 个文件"}));
    EXPECT_EQ(rowsOf(model.groups[0]), (std::vector<std::u16string>{u"鸡:2: 1/100 祝福由", u"鹿:9: 1/10 祝福由"}));
    EXPECT_EQ(rowsOf(model.groups[4]), std::vector<std::u16string>{u"/srv/说明.txt"});
    // The missing items are offered for removal and rename; the other findings have no such fix.
    EXPECT_EQ(missingItems(result), (std::vector<std::string>{gbk("祝福由"), gbk("银棒")}));
    EXPECT_TRUE(model.buttons.previewRemovalShown && model.buttons.renameShown);
    EXPECT_FALSE(model.buttons.openRecordShown || model.buttons.undoShown || model.buttons.startCleaningShown);
    std::erase_if(result.findings, [](const Finding& f) { return f.kind == FindingKind::notInItemTable; });
    EXPECT_TRUE(missingItems(result).empty());
    EXPECT_FALSE(resultModel(result).buttons.previewRemovalShown || resultModel(result).buttons.renameShown);

    // Without a table the items were not checked, and the summary says so; a damaged one says why.
    result.itemTable.clear();
    EXPECT_NE(resultModel(result).summary.find(u"没有找到物品库"), std::u16string::npos);
    result.itemTable = gbk("/srv/StdItems.DB");
    // The job gives the whole sentence (loadItemTable), shown once, not wrapped in another.
    result.itemTableProblem = gbk("物品库无法读取：/srv/StdItems.DB（文件不完整）");
    const std::u16string summary = resultModel(result).summary;
    EXPECT_NE(summary.find(u"物品库无法读取：/srv/StdItems.DB（文件不完整）"), std::u16string::npos);
    EXPECT_EQ(summary.find(u"物品库无法读取：/srv/StdItems.DB（物品库"), std::u16string::npos);
}

// An edit shows each line before and after, an added line with "+", and the files that already drop the item it
// brings in; its preview runs it with 执行, its result takes it back with its own undo.
TEST(ResultModelTest, AnEditShowsBeforeAndAfter) {
    JobResult result;
    result.ran = true;
    result.dryRun = true;
    result.fileTotal = result.fileDone = 3;
    result.items = {gbk("祝福油")};
    result.linesRemovedPerItem = {2};
    result.keepFormat = true;
    result.edit = DropEdit{};
    result.cleaned = {{gbk("/srv/鸡.txt"),
                       {{12, 0, gbk("1/100 祝福油"), gbk("1/100 超级祝福油")}, {13, 0, "", gbk("1/10 祝福油 2")}}}};
    result.alreadyDropping = {gbk("/srv/鹿.txt")};

    const ResultModel preview = resultModel(result);
    EXPECT_EQ(std::u16string(preview.title), u"预览");
    EXPECT_EQ(headings(preview), (std::vector<std::u16string>{u"将修改行的文件（1 个）", u"已有该物品的文件（1 个）"}));
    EXPECT_EQ(rowsOf(preview.groups[0]), std::vector<std::u16string>{u"/srv/鸡.txt（将修改 2 行）"});
    EXPECT_EQ(rowsOf(preview.groups[1]), std::vector<std::u16string>{u"/srv/鹿.txt"});
    EXPECT_TRUE(preview.buttons.startCleaningShown);
    EXPECT_EQ(std::u16string(preview.buttons.startText), u"执行");
    EXPECT_EQ(resultLineRows(result.cleaned[0], true),
              (std::vector<std::u16string>{u"行 12：1/100 祝福油 → 1/100 超级祝福油", u"行 13：+ 1/10 祝福油 2"}));

    result.dryRun = false;
    result.recordName = "run-1";
    result.recordFolder = "/state/runs/run-1";
    const ResultModel run = resultModel(result);
    EXPECT_EQ(std::u16string(run.title), u"执行结果");
    EXPECT_TRUE(run.summary.starts_with(u"替换完毕。")) << utf8OfUnits(run.summary);
    EXPECT_EQ(run.summary.find(u"清理完毕"), std::u16string::npos);
    EXPECT_EQ(headings(run)[0], u"修改了行的文件（1 个）");
    EXPECT_TRUE(run.buttons.undoShown && run.buttons.undoEnabled && run.buttons.openRecordEnabled);
    EXPECT_EQ(std::u16string(run.buttons.undoText), u"撤销本次操作");
    EXPECT_EQ(undoQuestion(true).find(u"清理"), std::u16string::npos);

    // An add's files gained a line rather than had one changed.
    result.edit->kind = EditKind::add;
    const ResultModel added = resultModel(result);
    EXPECT_TRUE(added.summary.starts_with(u"加爆率完毕。")) << utf8OfUnits(added.summary);
    EXPECT_EQ(headings(added)[0], u"加入了行的文件（1 个）");
    EXPECT_EQ(rowsOf(added.groups[0]), std::vector<std::u16string>{u"/srv/鸡.txt（加入 2 行）"});
}
