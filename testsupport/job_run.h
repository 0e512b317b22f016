#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "clean/job.h"

// A run as a front end makes it, for tests: the request from what was typed, then the job with a sink that
// keeps what it hears.
struct TypedRun {
    JobResult result;
    std::string problem;                // why the request or the run refused (UTF-8), "" when it ran
    std::string caption;                // that message's caption (UTF-8)
    std::vector<std::string> progress;  // "N / M" for each progress told, in order
    std::vector<std::string> told;      // each file told, in order: "! path (reason)", "- path", "~ path",
                                        // "? path" for no drop table (UTF-8)
};

// Runs over `directory` with `items` (both GBK, as typed), a relative directory taken below `programDir`; a
// stop is asked right after the `stopAfter`-th progress (never when negative).
TypedRun runTyped(const std::string& directory, const std::string& items, const JobOptions& options = {},
                  int stopAfter = -1, const std::filesystem::path& programDir = {});

// The end of a run as a window's message box would say it: endLines() of the names as they are, joined by "\n"
// (GBK).
std::string finalMessage(const JobResult& result);
