// The history window's model, which both windows draw: a row per kept run with its columns, and what the window
// says of an interrupted last run.
#include "app/core/history_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/result_view.h"
#include "clean/edit_request.h"
#include "testsupport/gbk.h"
#include "testsupport/job_run.h"
#include "testsupport/local_zone.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"

namespace {

// Builds one kept run with a fixed name, tree, two items, two files and 3 lines removed. done and
// total default to -1, the value that makes interruptedNotice fall back to the file count. An edit
// kind adds a DropEdit carrying a new item, a x10 rate and an added line, so each kind's items
// column can be checked from the same entry.
RunHistoryEntry entry(RunState state, std::int32_t done = -1, std::int32_t total = -1, std::string undoOf = {},
                      std::optional<EditKind> edit = {}) {
    RunHistoryEntry e;
    if (edit) {
        e.manifest.edit = DropEdit{};
        e.manifest.edit->kind = *edit;
        e.manifest.edit->newItem = gbk("超级祝福油");
        e.manifest.edit->rate = *parseRateChange("x10");
        e.manifest.edit->addedLine = gbk("1/100 祝福油");
    }
    e.manifest.name = "20261212-171530.123Z-a3f9c2";
    e.manifest.started = "2026-12-12 17:15:30";
    e.manifest.tree = gbk("/srv/怪物");
    e.manifest.items = {gbk("祝福油"), gbk("金条")};
    e.manifest.undoOf = std::move(undoOf);
    // Two recorded files give the files column "2" and a killed run's notice "已改动 2 个文件";
    // linesRemoved 3 gives the lines column.
    e.manifest.files = {{{"a.txt"}, "a.txt", 0644, "", "", 2}, {{"b.txt"}, "b.txt", 0644, "", "", 1}};
    e.manifest.linesRemoved = 3;
    e.manifest.filesDone = done;
    e.manifest.filesTotal = total;
    e.state = state;
    return e;
}

// Expected texts are written in UTF-8 and sent through gbk and then windowText, the same way the
// code's texts go, so both sides of each comparison are window text.
std::u16string u16(const std::string& utf8) {
    return windowText(gbk(utf8));
}

TEST(HistoryView, ARowForEachRunWithItsColumns) {
    const struct {
        const char* name;
        RunHistoryEntry run;
        std::string action;
        std::string state;
        bool undoable;
        // Most cases share the cleaning's two items joined by a bar; only the edit cases give
        // their own.
        std::string items = "祝福油|金条";
    } cases[] = {
        {"complete", entry(RunState::complete, 3, 3), "清理", "完成", true},
        {"stopped with how far it got", entry(RunState::stopped, 5303, 31350), "清理", "中断（已处理 5303 / 31350）",
         true},
        {"killed, not knowing how far", entry(RunState::killed, -1, 31350), "清理", "中断", true},
        {"undone wholly: nothing left to take back", entry(RunState::undone), "清理", "已撤销", false},
        {"undone in part may be tried again", entry(RunState::partlyUndone), "清理", "部分撤销", true},
        {"an undo", entry(RunState::complete, -1, -1, "20261212-171000.000Z-000000"), "撤销", "完成", true},
        // An edit says which one it was, and what it changed.
        {"a rename", entry(RunState::complete, 3, 3, {}, EditKind::rename), "替换物品", "完成", true,
         "祝福油|金条 → 超级祝福油"},
        {"a rate change", entry(RunState::complete, 3, 3, {}, EditKind::rate), "改爆率", "完成", true,
         "祝福油|金条（x10）"},
        {"an added drop", entry(RunState::complete, 3, 3, {}, EditKind::add), "加爆率", "完成", true, "1/100 祝福油"},
    };
    // The time a person reads: local, with its offset, from the run's name in UTC.
    const LocalZone shanghai("CST-8");
    // Each case makes a single row. Only the action, items, state and undoable values change
    // between cases; tree, time, files and lines stay the same fixed values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HistoryRow> rows = historyRows({c.run});
        ASSERT_EQ(rows.size(), 1u);
        const HistoryRow& row = rows[0];
        EXPECT_EQ(row.runName, c.run.manifest.name);
        // The name's time is 17:15 in UTC; read in the zone "CST-8" set above, eight hours ahead,
        // it falls at 01:15 of the next day, and only hours and minutes are shown.
        EXPECT_EQ(row.columns[historyTime], u"2026-12-13 01:15 (UTC+8)");
        EXPECT_EQ(row.columns[historyTree], u16("/srv/怪物"));
        EXPECT_EQ(row.columns[historyAction], u16(c.action));
        EXPECT_EQ(row.columns[historyItems], u16(c.items));
        EXPECT_EQ(row.columns[historyFiles], u"2");
        EXPECT_EQ(row.columns[historyLines], u"3");
        EXPECT_EQ(row.columns[historyState], u16(c.state));
        // Only the wholly undone case expects false.
        EXPECT_EQ(row.undoable, c.undoable);
    }
}

TEST(HistoryView, RowsKeepTheHistorysOrderAndAreFoundByName) {
    std::vector<RunHistoryEntry> history = {entry(RunState::complete), entry(RunState::stopped)};
    // entry() gives every run the same name, so the second one is renamed to tell the two rows
    // apart.
    history[1].manifest.name = "20261212-171000.000Z-000000";
    const std::vector<HistoryRow> rows = historyRows(history);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(historyRowOf(rows, "20261212-171000.000Z-000000"), 1u);
    // An unlisted name gives rows.size(), here 2.
    EXPECT_EQ(historyRowOf(rows, "20200101-000000-000a"), 2u) << "a run not listed";
}

// A cleaning is named as one; an edit (rename, rate, add) as an operation.
TEST(HistoryView, TheNoticeSaysHowFarTheInterruptedRunGot) {
    const struct {
        const char* name;
        RunHistoryEntry run;
        std::string notice;
    } cases[] = {
        {"a cleaning", entry(RunState::stopped, 5303, 31350), "上次清理被中断：已处理 5303 / 31350 个文件"},
        // Killed before its end: what it changed is all the record knows.
        {"a cleaning killed", entry(RunState::killed, -1, 31350), "上次清理被中断：已改动 2 个文件"},
        {"a rename", entry(RunState::stopped, 7, 9, {}, EditKind::rename), "上次操作被中断：已处理 7 / 9 个文件"},
        {"an add killed", entry(RunState::killed, -1, 9, {}, EditKind::add), "上次操作被中断：已改动 2 个文件"},
    };
    // A stopped run with both counts reads done / total. A killed one with done -1 falls back to
    // its 2 recorded files. Cleaning and edit differ only in the word 清理 or 操作.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(interruptedNotice(c.run), u16(c.notice));
    }
}

TEST(HistoryView, TheUndoQuestionNamesTheRun) {
    const LocalZone shanghai("CST-8");
    // The time and tree columns, joined by two spaces, form the middle line of the question; a
    // rate edit changes 清理 to 操作 in both of the other lines.
    const HistoryRow cleaning = historyRows({entry(RunState::complete)})[0];
    EXPECT_EQ(historyUndoQuestion(cleaning),
              u16("把这次清理改动过的文件恢复原样？\n2026-12-13 01:15 (UTC+8)  /srv/怪物\n"
                  "清理之后又被改动过的文件保持现状，不会恢复。"));
    const HistoryRow rate = historyRows({entry(RunState::complete, 3, 3, {}, EditKind::rate)})[0];
    EXPECT_EQ(historyUndoQuestion(rate), u16("把这次操作改动过的文件恢复原样？\n2026-12-13 01:15 (UTC+8)  /srv/怪物\n"
                                             "操作之后又被改动过的文件保持现状，不会恢复。"));
}

}  // namespace

namespace {

// A run and its undo read back from their records: the run as its result dialog showed it, with its lines; the
// undo as what it put back; a record gone, nothing.
TEST(HistoryView, RunsOpenFromTheirRecords) {
    // The state folder is pointed at a temporary tree, so the records written by the run and by
    // its undo go there and are read back from there.
    TempTree state;
    const StateFolder stateFolder(state.root());
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 金条\r\n"));
    JobOptions options;
    // The record is needed: without it there is no run name to reopen or undo.
    options.keepRecord = true;
    const JobResult run = runTyped(gbk(tree.root()), gbk("祝福油"), options).result;
    ASSERT_FALSE(run.recordName.empty());
    // Undoing writes a second record, so the history then holds two runs.
    const UndoResult undone = undoRun(run.recordName);
    ASSERT_FALSE(undone.recordName.empty());

    const std::optional<JobResult> shown = historyResult(run.recordName);
    ASSERT_TRUE(shown);
    const ResultModel model = resultModel(*shown);
    // The reopened result is compared with the live one through resultModel, as the result dialog
    // would show both.
    EXPECT_EQ(model.summary, resultModel(run).summary);
    ASSERT_EQ(shown->cleaned.size(), 1u);
    EXPECT_EQ(resultLineRows(shown->cleaned[0]), std::vector<std::u16string>{u16("第 1 行：1/100 祝福油")});

    const std::vector<HistoryRow> rows = historyRows(runHistory());
    ASSERT_EQ(rows.size(), 2u);
    // Newest first: the undo, made last, is row 0 and is the only row marked as an undo.
    EXPECT_TRUE(rows[0].undo);
    EXPECT_FALSE(rows[1].undo);
    EXPECT_EQ(historyUndoText(undone.recordName), undoSummary(undone));

    // A name with no record gives nothing from both readers.
    EXPECT_FALSE(historyResult("20200101-000000-000a"));
    EXPECT_FALSE(historyUndoText("20200101-000000-000a"));
}

}  // namespace
