// What the terminal prints at the end of a run and of an undo, from results made here: every name and item
// escaped where it is printed, the command that takes a run back only with a record.
#include "cli/text_report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "clean/messages.h"
#include "testsupport/gbk.h"

namespace {

// Two files checked; 祝福油 removed from one, and a file named with a line break and ESC left alone.
JobResult forgedResult() {
    JobResult result;
    result.ran = true;
    result.fileTotal = result.fileDone = 2;
    result.items = {gbk("祝福油"), gbk("银\x1b[2K条")};
    result.linesRemovedPerItem = {1, 0};
    result.cleaned = {{gbk("怪物/a.txt"), {{3, 0, gbk("1/100 祝福油")}}}};
    result.leftAlone = {{gbk("b\n清理完毕。\x1b.txt"), LeftAloneReason::readOnly, {}}};
    return result;
}

}  // namespace

TEST(TextReportTest, TheEndOfARunEscapesNamesAndNamesItsUndo) {
    JobResult withRecord = forgedResult();
    withRecord.recordFolder = "/state/velmora/runs/20261212-171530-123a";
    withRecord.recordName = "20261212-171530-123a";
    JobResult stopped = withRecord;
    stopped.stopped = true;
    JobResult nothingFound = forgedResult();
    nothingFound.linesRemovedPerItem = {0, 0};
    nothingFound.cleaned.clear();
    const std::string leftAlone = "有 1 个文件未能处理，已保持原样：\nb\\n清理完毕。\\x1b.txt（文件只读）\n";
    const std::string counts =
        "方式：删除匹配的行，并统一空格、换行和编码。\n共检查 2 个文件，其中 1 个文件删除了 1 行。\n祝福油：删除 1 行\n未匹配任何行的物品：银\\x1b[2K条\n";
    const std::string record =
        "运行记录：/state/velmora/runs/20261212-171530-123a\n撤销本次清理：velmora-clean --undo 20261212-171530-123a\n";
    struct Case {
        const char* name;
        JobResult result;
        std::string status;
        std::string want;
    };
    const Case cases[] = {
        {"without a record", forgedResult(), gbk("处理完成：2 / 2"),
         "处理完成：2 / 2\n清理完毕。\n" + leftAlone + counts},
        {"with a record", withRecord, "", "清理完毕。\n" + leftAlone + counts + record},
        {"stopped", stopped, gbk("正在处理第：1 / 2"), "正在处理第：1 / 2\n清理已中断。\n" + counts + record},
        {"nothing found", nothingFound, "",
         "没有找到要删除的物品：祝福油、银\\x1b[2K条\n清理完毕。\n" + leftAlone +
             "方式：删除匹配的行，并统一空格、换行和编码。\n共检查 2 个文件，其中 0 个文件删除了 0 行。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runEndText(c.result, c.status), c.want);
    }
    // A stopped edit names what it was doing, not a cleaning.
    const std::pair<EditKind, std::string> edits[] = {{EditKind::rename, "替换物品已中断。\n"},
                                                      {EditKind::rate, "改爆率已中断。\n"},
                                                      {EditKind::add, "加爆率已中断。\n"}};
    for (const auto& [kind, first] : edits) {
        JobResult stoppedEdit = stopped;
        stoppedEdit.edit = DropEdit{};
        stoppedEdit.edit->kind = kind;
        const std::string text = runEndText(stoppedEdit, "");
        EXPECT_EQ(text.substr(0, first.size()), first) << text;
    }
}

TEST(TextReportTest, AnUndoEscapesItsPathsAndItsRefusal) {
    UndoResult refused;
    refused.refusal = gbk("目录不存在：/srv/怪\x1b物");
    UndoResult undone;
    undone.ran = true;
    undone.restored = {gbk("a.txt")};
    undone.leftAlone = {{gbk("b\r.txt"), LeftAloneReason::changedSinceRun, {}}};
    undone.recordFolder = "/state/velmora/runs/20261212-171530-124a";

    EXPECT_EQ(undoText(refused), "目录不存在：/srv/怪\\x1b物\n");
    EXPECT_EQ(undoText(undone),
              "撤销完毕。\n已恢复 1 个文件。\n有 1 个文件未恢复，已保持原样：\nb\\r.txt（清理后已被改动）\n"
              "运行记录：/state/velmora/runs/20261212-171530-124a\n");
    EXPECT_EQ(leftAloneLine(undone.leftAlone[0]), "! b\\r.txt (清理后已被改动)");
}

// The lines --verbose adds, in the language the job's sentences are set to, the name escaped.
TEST(TextReportTest, VerboseLinesMarkTheirFilesInTheLanguageSet) {
    const std::string name = gbk("说明\n.txt");
    EXPECT_EQ(reformattedLine(name), "说明\\n.txt (仅调整格式)");
    EXPECT_EQ(notDropTableLine(name), "说明\\n.txt (不像爆率文件)");
    setMessageLanguage(Language::english);
    EXPECT_EQ(reformattedLine(name), "说明\\n.txt (re-formatted only)");
    EXPECT_EQ(notDropTableLine(name), "说明\\n.txt (not a drop table)");
    setMessageLanguage(Language::chinese);
}
