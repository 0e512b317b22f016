#pragma once

#include <string>

#include "clean/job.h"

// A run's result as one line of JSON for scripts, keys in this order: dryRun, keepFormat, stopped, filesChecked,
// filesWithLinesRemoved, linesRemoved, filesOnlyReformatted, runFolder, leftAlone ([{path, reason}]),
// notDropTables ([path]), linesRemovedPerItem ({item: count}, in input order), itemsWithoutMatch. The reasons
// are in the language the job's sentences are set to, which the command keeps Chinese for JSON. Names and items go from GBK to
// UTF-8, a byte that starts no GBK character as U+FFFD; control characters are escaped, nothing else is.
// Then operation ("remove", "rename", "rate", "add"), changes (an edit's lines: [{path, line, item, before,
// after}], before "" for an added line; [] for a removal) and alreadyDropping ([path]).
// {"dryRun":true,...,"itemsWithoutMatch":["金条"]} and a line end.
std::string jsonReport(const JobResult& result);
