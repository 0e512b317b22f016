#pragma once

#include "clean/job.h"
#include "clean/window_ops.h"

// The click of 按钮1: checks the directory box (trimmed, one pair of surrounding double quotes and one final
// separator taken off; it must name a folder as it stands) and the item box (members split at "|" or "｜",
// each trimmed, blank ones skipped, equal ones taken once; a member holding a character GBK cannot hold
// refuses the job), builds itemKeys, holds the tree against a second run, counts and then rewrites every drop
// file below the folder, and reports the end in the status bar and a message box (finalMessage). Gives what
// the run did; `ran` is false when an input check stopped it (with its message shown).
JobResult onStartClicked(WindowOps& window, const JobOptions& options = {});
