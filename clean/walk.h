#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clean/item_lookup.h"
#include "clean/start.h"
#include "clean/window_ops.h"

// One job as the walk sees it: the window, the prepared keys and the options, and what the walk gathers
// for the final message.
struct WalkJob {
    WindowOps& window;
    const ItemLookup& keys;
    const JobOptions& options;
    std::int32_t leftAloneCount = 0;
    std::vector<std::string> leftAlonePaths;  // the first kLeftAloneShown of them
    bool stopped = false;                     // the window asked to close: walk no further
};

// How many paths of files left alone the final message names.
constexpr std::size_t kLeftAloneShown = 5;

// Visits everything below `path` depth first, in the order the directory lists it. `path` gains a trailing
// separator when it lacks one (the caller's variable keeps it). A name ending in ".txt" (byte-wise, so
// "b.TXT" does not) is a drop file: counted into fileTotal, or into fileDone, rewritten and shown as
// "正在处理第：N / M", each followed by one pumpEvents. "." and ".." are skipped; any other name is walked
// as a directory (a plain file yields nothing). Stops the whole job when the window asks to close.
void walkDirectory(std::string& path, bool countOnly, WalkJob& job);
