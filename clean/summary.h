#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/job.h"
#include "clean/undo.h"

// The sentences that tell what a run did, made from its result for the front ends, each of which adds its own
// lines and shows them its own way (the terminal as UTF-8, the windows as UTF-16). Lines are GBK, without
// line ends.

// How a front end shows a path or an item inside a sentence: as it is, or with its control bytes escaped so
// that no name can forge a line of a terminal. GBK in, GBK out.
using ShowName = std::function<std::string(std::string_view gbk)>;

// A path or an item as it is.
std::string nameAsItIs(std::string_view gbk);

// "没有找到要删除的物品：祝福油、银条" when no line matched any item, so that a run that removed nothing never
// reads as success ("没有找到要修改的物品：…" for a rename or a rate, "没有文件加入这一行：…" for an add); ""
// otherwise.
std::string nothingFoundLine(const JobResult& result, const ShowName& shown);

// The counts of a run: the warnings given before it ("提醒：这里有 MonItems 文件夹…"), "预览：没有写入任何文件。"
// in a dry run; which way the files were cleaned (keeping
// their format, or normalising them); the files checked, in how many lines were
// removed and how many ("将删除" in a dry run); the files only re-formatted, when any; the count per item that
// removed any; the items that matched no line, when others did; the items table checked against ("物品库：
// …（508 个物品）", or why it could not be read), when one was found or named; the items neither the tree nor
// that table knows ("不在物品库中的物品：祝福由"); what the request's patterns left out
// ("已排除（未读取、未改动）：B"); for each item no line named, the names of the tree and the table one character away
// ("祝福由：是不是要找：祝福油？"); the item a rename or an add brings in when that table lacks it
// ("新物品不在物品库中：祝福由"); the #CHILD groups the run left empty, how many and the first
// few by file and line; the files that could not be backed up; and the run record's folder, when one was kept.
// An edit says its own mode ("方式：只修改匹配的行…"), what it was ("替换物品：祝福油 → 超级祝福油"), its counts
// ("…其中 2 个文件修改了 3 行。", "…加入了…"), per item "祝福油：修改 3 行" (none for an add), and the files that
// already dropped the item it brings in, how many and the first few.
std::vector<std::string> summaryLines(const JobResult& result, const ShowName& shown);

// The end of a run that was not stopped: nothingFoundLine() when so, "清理完毕。" ("预览完毕。" in a dry run;
// "替换完毕。", "改爆率完毕。", "加爆率完毕。" after an edit),
// how many files were left as they were with the first few of them and their reasons ("……" after them when
// there are more), how many were no drop tables with the first few of them, and summaryLines().
std::vector<std::string> endLines(const JobResult& result, const ShowName& shown);

// The line that tells a run that was not stopped is done: "清理完毕。", "预览完毕。" in a dry run, or the edit's own
// ("替换完毕。", "改爆率完毕。", "加爆率完毕。").
std::string doneLine(const JobResult& result);

// The first line of a run that was stopped: "清理已中断。", or the edit's own ("替换物品已中断。", "改爆率已中断。",
// "加爆率已中断。").
std::string stoppedLine(const JobResult& result);

// What an undo did: "撤销完毕。", "已恢复 3 个文件。", how many files it left as they were, each with its reason,
// and its own record's folder, when it kept one. One that did not run gives its refusal, shown whole as a name
// is, since it names a path.
std::vector<std::string> undoLines(const UndoResult& result, const ShowName& shown);
