#pragma once

#include <string>
#include <vector>

#include "clean/item_lookup.h"
#include "clean/job.h"
#include "clean/window_ops.h"
#include "sys/tree.h"

class RunRecord;

// One job as the walk sees it: the window, the prepared keys, the options, the result it fills in, and the
// run record that keeps what is replaced (or none).
struct WalkJob {
    WindowOps& window;
    const ItemLookup& keys;
    const JobOptions& options;
    JobResult& result;
    RunRecord* record = nullptr;
    std::vector<SystemName> folders = {};  // from the tree's root down to the folder being walked
};

// Visits everything below the open folder `directory`, whose path the user sees as `path`, depth first, in
// the order the folder lists it; `path` gains a trailing separator when it lacks one (the caller's variable
// keeps it). Every folder is entered through its parent, never through a link. A name ending in ".txt" in
// any letter case is a drop file: counted into fileTotal, or into fileDone and rewritten (a folder, link or
// FIFO of that name is left alone instead), shown as "正在处理第：N / M", each followed by one pumpEvents.
// In the processing pass a folder that cannot be opened or listed, and a link to a folder, are left alone
// and named. Stops the whole job when the window asks to close.
void walkDirectory(const TreeDirectory& directory, std::string& path, bool countOnly, WalkJob& job);
