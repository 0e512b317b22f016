#pragma once

#include <string>

#include "clean/job.h"

// What a run did, in short Chinese lines (GBK, each ended by "\n"), for the window's final message and the
// command line: the files checked, in how many lines were removed and how many, the files only re-formatted,
// the count per item, and the items that matched no line by name. A dry run says first that it wrote nothing,
// and "将删除" (would remove) for "删除".
std::string runSummary(const JobResult& result);

// The message that ends a run that was not stopped: "没有找到要删除的物品：…" first when no line matched any
// item (a run that removed nothing must never read as success), then "清理完毕。", the files left as they were
// (the first few, each with its reason), and the summary. Lines are joined by "\n", with no "\n" at the end.
std::string finalMessage(const JobResult& result);
