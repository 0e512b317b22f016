#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/job.h"

// Taking a run back from its record (clean/run_record.h).

// What an undo did.
struct UndoResult {
    bool ran = false;                   // the record was found and its tree opened and held
    std::string refusal;                // why it did not run, as a message (GBK)
    std::string runName;                // the run taken back
    std::string tree;                   // its tree, as shown
    std::vector<std::string> restored;  // paths put back, in the record's order
    std::vector<LeftAlone> leftAlone;   // changed since, gone with their folder, or whose copy is missing
    std::string recordFolder;           // the undo's own record, so that it can be taken back in turn
    std::string recordName;
};

// Puts back the old bytes of every file of the run `runName` whose bytes are still those the run wrote,
// through the tree the run was made on (the same folder, not merely the same path) and never through a link.
// A file changed since is left as it is and named; one that is gone is made again only if its folder is
// still there. The undo is itself a run: with `keepRecord` what it replaces is kept in a record of its own,
// and then only the newest `keepRuns` records stay.
UndoResult undoRun(std::string_view runName, bool keepRecord = true, int keepRuns = 50);

// The newest run made on the folder `directory` (as typed, GBK), or nothing when there is none.
std::optional<std::string> latestRunOn(std::string_view directory);

// The message that tells what an undo did, or why it did not run (GBK, lines joined by "\n").
std::string undoMessage(const UndoResult& result);
