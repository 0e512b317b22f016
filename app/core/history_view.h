#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "clean/job.h"
#include "clean/undo.h"

// The history window of both shells as data, made from the kept runs (clean/undo.h runHistory): the shells
// only draw it. Texts are UTF-16; trees and items come from GBK.

// The columns, left to right.
enum HistoryColumn : std::size_t {
    historyTime,    // when it started, local time with its offset: "2026-12-14 06:09 (UTC+8)"
    historyTree,    // the tree as shown
    historyAction,  // 清理, 撤销, or an edit's: 替换物品, 改爆率, 加爆率
    historyItems,  // "祝福油|金条", or an edit's change: "祝福油 → 超级祝福油", "祝福油（x10）", "1/100 祝福油"
    historyFiles,  // files changed: "2"
    historyLines,  // lines removed, or changed or added by an edit: "3"
    historyState,  // 完成, 中断（已处理 5303 / 31350）, 已撤销, 部分撤销
    kHistoryColumnCount,
};

// The columns' headings. The lines' column says only 行数: the operation beside it tells whether they were
// removed, changed or added.
constexpr std::array<const char16_t*, kHistoryColumnCount> kHistoryHeadings = {
    u"时间", u"目录", u"操作", u"物品", u"文件数", u"行数", u"状态",
};

// One row: a kept run.
struct HistoryRow {
    std::string runName;       // its record's name, which opening and undoing it take
    std::string recordFolder;  // that record's folder, as shown (GBK)
    std::array<std::u16string, kHistoryColumnCount> columns;
    bool undoable = true;  // not undone whole (a run undone in part may be tried again)
    bool undo = false;     // an undo run: opened, it shows what it put back (historyUndoText)
    bool edit = false;     // a rename, rate change or add: asked about as an operation, not a cleaning
};

// A row for each run of `history`, in its order (newest first).
std::vector<HistoryRow> historyRows(const std::vector<RunHistoryEntry>& history);

// The index in `rows` of the run `runName`, or rows.size() when it is not there.
std::size_t historyRowOf(const std::vector<HistoryRow>& rows, const std::string& runName);

// What the window says at its start of an interrupted last run (interruptedLastRun): "上次清理被中断：已处理
// 5303 / 31350 个文件", or, for a run killed before it could say how far it got, "上次清理被中断：已改动 12 个文件";
// of an edit, "上次操作被中断：…".
std::u16string interruptedNotice(const RunHistoryEntry& entry);

// The question before undoing `row`, naming the run by its time and tree.
std::u16string historyUndoQuestion(const HistoryRow& row);

// What the undo run `runName` put back, as the result dialog's undo says it ("撤销完毕。\n已恢复 2 个文件。
// \n运行记录：…"), from its record: the files its record names. Nothing when the record is gone.
std::optional<std::u16string> historyUndoText(const std::string& runName);

// The run `runName` as the result dialog shows it after a run (resultModel), from its record: its removed lines
// from the record's removed-lines.txt. Nothing when the record is gone.
std::optional<JobResult> historyResult(const std::string& runName);
