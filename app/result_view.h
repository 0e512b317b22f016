#pragma once

#include <string>
#include <string_view>

#include "clean/job.h"
#include "clean/undo.h"

// The texts of the result dialog, made from the job's result for both shells (UTF-16; paths, lines and items
// come from GBK). The dialog shows resultSummary() at the top and below it a list of up to three groups, each
// only when it has members: the files with lines removed (each opening to its lines), the files left as they
// were, and the items that matched nothing (in kRed).

// The top of the dialog, lines joined by "\n": "没有找到要删除的物品：…" first when no line was removed (the
// final message's wording, so that it never reads as success), "清理完毕。" after a real run, runSummary()
// without its command line for the undo, which the dialog's own button replaces, and how many files were left
// as they were, when any.
std::u16string resultSummary(const JobResult& result);

enum class ResultGroup { cleaned, leftAlone, unmatched };

// How many members the group has: files with lines removed, files left alone, items without a match.
std::size_t groupSize(const JobResult& result, ResultGroup group);

// The group's line in the list: "删除了行的文件（2 个）" ("将删除行的文件" in a preview),
// "保持原样的文件（1 个）", "未匹配任何行的物品（1 个）".
std::u16string groupText(const JobResult& result, ResultGroup group);

// A file with lines removed: "/srv/a.txt（删除 2 行）", "（将删除 2 行）" in a preview.
std::u16string cleanedFileText(const CleanedFile& file, bool dryRun);

// One removed line with its number in the file: "第 12 行：1/100 祝福油".
std::u16string removedLineText(const RemovedLine& line);

// A file left as it was with its reason: "/srv/b.txt（文件只读）".
std::u16string leftAloneFileText(const LeftAlone& file);

// An item as typed, or a text of the job, for the window.
std::u16string windowText(std::string_view gbk);

// The question before an undo from the dialog.
std::u16string undoQuestion();

// What an undo did, or why it did not run: undoMessage().
std::u16string undoSummary(const UndoResult& result);
