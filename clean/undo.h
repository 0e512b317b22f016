#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "clean/job.h"
#include "clean/run_record.h"

// Taking a run back from its record (clean/run_record.h).

// What an undo did.
struct UndoResult {
    bool ran = false;                     // the record was found and its tree opened and held
    std::string refusal;                  // why it did not run, as a message (GBK)
    std::string runName;                  // the run taken back
    std::string tree;                     // its tree, as shown
    std::vector<std::string> restored;    // paths put back, in the record's order
    std::vector<LeftAlone> leftAlone;     // changed since, gone with their folder, or whose copy is missing
    std::vector<std::string> alreadyOld;  // 已是原样: already at the bytes the run found, nothing to put back
    std::size_t unrecorded = 0;           // of `restored`, those the undo's own record could not keep (no room): said
    std::string recordFolder;             // the undo's own record, so that it can be taken back in turn
    std::string recordName;
    bool stopped = false;  // a stop came before every file was looked at
};

// One undo: the run to take back, the tree as typed (GBK; "" for the location the record names), and whether
// the undo keeps a record of its own (options.keepRecord, options.keepRuns; the rest is not used).
struct UndoRequest {
    std::string runName;
    std::string directory;
    JobOptions options;
};

// Puts back the old bytes of every file of the run `runName` whose bytes are still those the run wrote,
// through the tree the run was made on (the same folder, not merely the same path) and never through a link.
// A file changed since is left as it is and named; one that is gone is made again only if its folder is
// still there. The undo is itself a run: with `keepRecord` what it replaces is kept in a record of its own,
// and then only the newest `keepRuns` records of the tree stay. The tree is reached from `directory` (GBK, as
// typed) when given, else from the location the record names, and must be the recorded folder; only the
// files the record lists are touched, by names inside that tree, each restored with its recorded mode and,
// for root, its recorded owner and group. A record that is not the user's own is refused whole.
// The sink hears each file as it is looked at ("N / M" of the record's files) and each left alone; `stop` is
// checked between files.
UndoResult runUndo(const UndoRequest& request, JobSink& sink, std::stop_token stop = {});

// runUndo with no one to tell and no stop, for a caller that only wants the result.
UndoResult undoRun(std::string_view runName, bool keepRecord = true, int keepRuns = 50,
                   std::string_view directory = {});

// The newest cleaning run made on the folder `directory` (as typed, GBK: the same folder at the same place)
// that no later undo has taken back, or nothing when there is none. An undo run is never picked (it is
// undone only by naming its record), and a run counts as taken back once an undo of it has a record, even
// if that undo left files as they were: those it named, and naming the run retries them. An undo that was
// itself taken back no longer counts: the run it took back is in effect again.
std::optional<std::string> latestRunOn(std::string_view directory);

// Where a kept run stands, as its record and the records of its undos tell.
enum class RunState {
    complete,      // 完成: the walk went to its end
    stopped,       // 中断: a close request or a signal ended it early
    killed,        // 中断 as well: it ended without a word (killed, a power cut): its record has no end
    undone,        // 已撤销: undos put back every file it changed
    partlyUndone,  // 部分撤销: undos put back some of its files (the others were changed since, or the undo stopped)
};

// A kept run and where it stands.
struct RunHistoryEntry {
    RunManifest manifest;
    RunState state = RunState::complete;
};

// The states of `manifests` (newest first, as listRunManifests gives them), in that order. A run is undone by
// the files that the records of its undos put back (an undo's record names each file it restored); an undo
// that was itself taken back puts back nothing any more, and one taken back in part only what stays restored.
// Undone, wholly or partly, wins over how the run ended.
std::vector<RunHistoryEntry> runStates(std::vector<RunManifest> manifests);

// Every kept run of the user with its state, newest first; `refused` as for listRunManifests.
std::vector<RunHistoryEntry> runHistory(std::string* refused = nullptr);

// The newest cleaning run of `history` when it was interrupted (stopped or killed) and not undone, wholly or
// in part: what the window names at its start. Undo runs are passed over.
const RunHistoryEntry* interruptedLastRun(const std::vector<RunHistoryEntry>& history);

// interruptedLastRun of the user's records, reading only the newest up to the newest cleaning run (the undos
// above it decide whether it was taken back): a window's start stays quick with many records of big runs.
std::optional<RunHistoryEntry> lastRunIfInterrupted();

// The state as the history shows it (GBK, in the language set): "完成", "中断（已处理 5303 / 31350）" (only "中断"
// when the record does not say how far it got), "已撤销", "部分撤销".
std::string runStateMessage(const RunHistoryEntry& entry);

// What the run did, as the history names it (GBK, in the language set): "清理", "撤销", or for an edit
// "替换物品", "改爆率", "加爆率".
std::string runActionMessage(const RunHistoryEntry& entry);

// What the run worked on, as the history and --list-runs name it (GBK): its items, "祝福油|金条"; for an edit
// what it changed: "祝福油 → 超级祝福油", "祝福油|金条（x10）", "1/100 祝福油（*骷髅*）" (the monsters only when
// it named some).
std::string runItemsMessage(const RunManifest& run);

// The message that tells what an undo did, or why it did not run (GBK, lines joined by "\n").
std::string undoMessage(const UndoResult& result);
