// The result dialog's model, which both windows draw: what its summary says when nothing was found, which
// rows open to their lines and which are red, and what an undo says in place of the summary.
#include "app/core/result_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/gbk.h"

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

// A run that removed nothing says so first, in a preview too, which ends with "预览完毕。", never "清理完毕。".
TEST(ResultModelTest, NothingFoundComesFirst) {
    struct Case {
        const char* name;
        bool dryRun;
        std::u16string summary;
    };
    const Case cases[] = {
        {"cleaning", false,
         u"没有找到要删除的物品：祝福油、银条\n清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 12 个文件，其中 0 个文件删除了 0 行。"},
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
