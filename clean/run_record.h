#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/job.h"
#include "droptext/drop_edit.h"
#include "sys/tree.h"

// A run record keeps what a run replaced, outside the tree, so that the run can be taken back: one folder per
// run below the state directory's "runs" (named by the run's start in UTC, 20261212-171530.123Z-a3f9c2) holding the old
// bytes of each replaced drop file at its path relative to the tree (below "files"), a manifest (manifest.txt: the
// tree, the items, the time, and for each file its path, mode and the SHA-256 of its old and new bytes), and
// the removed lines as text a person can read (removed-lines.txt, UTF-8). A run that replaces nothing leaves
// no record.
//
// The record is written ahead of the tree: a file's entry and its old bytes are on the disk before the file is
// replaced, so that a run killed at any point (any signal, out of memory, a power cut) leaves a record that
// takes back every file it replaced. The manifest is a journal: its head when the first file is kept, one line
// per file as it is kept, a "drop" line for a kept file that was then not replaced, and an "end" line when the
// run ends, after a "progress" line (files done / total) and a "keep-format" line for a run in that mode. A
// manifest without its end is a run cut short; undo reads it all the same. Lines a reader does not know are
// passed over, so that records written before those lines, and after, still read.

// One replaced drop file, as the manifest tells it.
struct RecordedFile {
    std::vector<SystemName> relative;  // the folders from the tree's root, then the file's own name
    std::string path;                  // as shown (GBK)
    std::uint32_t mode = 0;
    std::string oldHash;
    std::string newHash;
    int linesRemoved = 0;
    std::int64_t owner = -1;  // the account and group the file had, or -1 when the record does not say
    std::int64_t group = -1;
};

struct RunManifest {
    std::string name;  // of the record's folder
    std::string tree;  // as shown (GBK)
    SystemName treeLocation;
    FileStamp treeIdentity;
    std::string started;             // "2026-12-12 17:15:30", local time
    std::vector<std::string> items;  // GBK
    std::string undoOf;              // the run this one took back, or ""
    std::vector<RecordedFile> files;
    int linesRemoved = 0;
    // How the run ended: "complete", "stopped" (a close request or a signal), or "" when it was cut short (killed)
    // before it could say.
    std::string ended;
    // How far the walk got: drop files taken and found, or -1 when the record does not say (a record written
    // before it told them; a run killed before its end knows its total only, from the head).
    std::int32_t filesDone = -1;
    std::int32_t filesTotal = -1;
    bool keepFormat = false;  // the run only cut the matching lines out
    // The run's edit (the head's "edit" line: "edit\trename\tOLD\tNEW", "edit\trate\tx10",
    // "edit\tadd\tLINE\tMONSTER…"), or none for a removal, an undo, or an edit whose line could not be read back.
    std::optional<DropEdit> edit;
    std::vector<std::string> alreadyDropping;  // JobResult::alreadyDropping, for a run that ended (GBK)
    // An undo's: the files of the run it found already at their old bytes (its "same" lines).
    std::vector<std::vector<SystemName>> alreadyOld;
};

// The record of the run going on. keep() may be called from several threads; the rest from the job's own.
class RunRecord {
public:
    // For a run over the open tree `root`, shown as `tree`. Nothing is written before the first keep().
    // An edit's record names it (`edit`), so that the history tells what the run did.
    RunRecord(const TreeDirectory& root, std::string tree, std::vector<std::string> items, std::string undoOf = {},
              std::optional<DropEdit> edit = {});
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // Keeps the old bytes of the drop file `entry.relative` (its folders below the tree's root, then its name)
    // before it is replaced, and its manifest line, and returns once both are on the disk: a new file in the
    // record holding `oldBytes`, the bytes the run read (never the live file under a second name, which a
    // writer holding it open could still change). Several threads' files share one sync. False when they could
    // not be kept (the state directory is not writable, the disk is full, a file-size limit): the file must then
    // not be replaced; once the manifest or a sync fails, nothing more is kept, so that the run replaces nothing
    // more. With `ticket`, it returns
    // without waiting for the disk and gives what to wait for with onDisk() before the file is replaced.
    bool keep(const RecordedFile& entry, std::string_view oldBytes, std::uint64_t* ticket = nullptr);

    // Returns once the record up to `ticket` is on the disk, syncing it if no other thread is: false when it
    // could not be put there (then nothing it holds may be replaced).
    bool onDisk(std::uint64_t ticket);

    // Notes a file that did not exist before it is made (an undo making a deleted file again): its line alone,
    // on the disk before it returns. False as for keep().
    bool note(const RecordedFile& entry);

    // An undo found the run's file `entry` already at its old bytes: its line alone ("same"), so that the history
    // knows the run is back whole. Not synced on its own: nothing is replaced for it.
    void noteAlreadyOld(const RecordedFile& entry);

    // The file of a keep() or note() was not replaced after all: its copy goes, and the manifest says so.
    void withdraw(const RecordedFile& entry);

    // The counting pass found `total` drop files: the head, when it is written after this, names it, so that
    // a run killed later still tells how many it was to take.
    void counted(std::int32_t total);

    // Ends the manifest (how far the walk got, from `result`'s fileDone and fileTotal, and its mode), writes the
    // removed lines of `result` and puts the record on the disk, once. Gives the record's folder as shown, or ""
    // when nothing was kept (and the record is removed).
    std::string finish(const JobResult& result);

    // The record's name (its folder's), once something was kept.
    const std::string& name() const { return manifest_.name; }

    // Why no record can be kept at all, as a message (GBK), when the state directory is not the user's own
    // (sys/state_directory.h); "" otherwise. A run must then not start.
    const std::string& refusal() const { return refusal_; }

private:
    bool openRun();
    bool journal(const std::string& line);
    bool commit(std::unique_lock<std::mutex>& lock, std::uint64_t ticket);

    std::mutex mutex_;
    std::condition_variable synced_;
    std::uint64_t written_ = 0;  // journal lines written
    std::uint64_t onDisk_ = 0;   // of them, those a finished sync covers
    bool syncing_ = false;       // a thread is syncing for the others
    bool syncFailed_ = false;    // the disk refused a sync: nothing after onDisk_ gets there
    std::size_t kept_ = 0;       // entries kept and not withdrawn
    std::size_t sameNoted_ = 0;  // files an undo found already at their old bytes
    RunManifest manifest_;
    TreeDirectory runs_;
    TreeDirectory run_;
    TreeDirectory files_;
    std::vector<SystemName> lastFolders_;  // the folder below files_ that keep() opened last
    std::shared_ptr<const TreeDirectory> lastFolder_;
    // Folders whose entries changed since the last sync: the next one puts them on the disk.
    std::vector<std::shared_ptr<const TreeDirectory>> unsynced_;
    // Copies written since the last sync, by their folder and name: their bytes go on the disk with it.
    std::vector<std::pair<std::shared_ptr<const TreeDirectory>, SystemName>> unsyncedCopies_;
    bool failed_ = false;
    std::string refusal_;
};

// When the run started, for a person: local time to the minute with the zone's offset, "2026-12-14 06:09
// (UTC+8)", "2026-12-14 03:39 (UTC+5:30)", from the UTC of its name; an older record named in local time gives
// its recorded local time to the minute, without an offset, which it never wrote down.
std::string localRunTime(const RunManifest& run);

// When the run started in UTC, ISO 8601 with Z, for machines: "2026-12-13T22:09:00.123Z"; an older record named
// in local time gives its recorded local time as it stands.
std::string utcRunTime(const RunManifest& run);

// Whether `name` is a record's name: 20261212-171530.123Z-a3f9c2 (UTC), or the older 20261212-171530-123a.
bool isRunName(std::string_view name);

// The message that refuses a state directory, record folder or manifest that is not the user's own: `folder`
// as shown (GBK).
std::string untrustedRecordMessage(std::string_view folder);

// The folder that holds every run record, as shown (GBK).
std::string runsFolderText();

// The record of the run `name`, or nothing when it is missing, unreadable, or not the user's own (its folder,
// its manifest or the state directory above it: then `refused`, when given, gets the refusal's message).
std::optional<RunManifest> readRunManifest(std::string_view name, std::string* refused = nullptr);

// Every record kept that is the user's own, newest first (by name: UTC). `refused` as for readRunManifest,
// for a state directory that is not the user's own.
std::vector<RunManifest> listRunManifests(std::string* refused = nullptr);

// The names of every record kept, newest first, without reading them; `refused` as for listRunManifests.
std::vector<std::string> listRunNames(std::string* refused = nullptr);

// Removes all but the newest `keep` records of the tree the record `current` was made on (the same location
// and the same identity), and never `current` itself; records of other trees stay.
void pruneRunRecords(int keep, std::string_view current);

// The identities of the state directory and of the folder of the records, those that exist: a walk never
// enters them, even when they lie inside its tree.
std::vector<FileStamp> recordFolderIdentities();

// Opens the folder of the kept copies of the run `name` (its "files"), for taking the run back; a folder
// that is not the user's own gives accessDenied.
TreeDirectory openRecordedFiles(std::string_view name, TreeError& error);

// Whether the drop file `name` in the folders `folders` below a tree's root, read with `stamp`, is itself the kept
// copy of that path in one of the user's own records (an earlier version kept the live file under a second name
// there): then its other name is the record's, and the file is shared with no one.
bool isKeptCopy(const std::vector<SystemName>& folders, const SystemName& name, const FileStamp& stamp);

// removed-lines.txt of a run: each file with lines removed, then each of those lines as "    12: 1/100 祝福油",
// in UTF-8; after an edit each line changed as "    12: 1/100 祝福油 → 1/1000 祝福油", and one added as
// "    12: + 1/100 祝福油". For Windows (`forWindows`) it starts with a byte-order mark and ends its lines in CR LF, so
// that the Notepad of older servers shows it as UTF-8 text of many lines; elsewhere it is plain UTF-8 with LF. The
// files and lines of a removed-lines.txt, as removedLinesText() wrote them (either line end, with or without a
// byte-order mark), back in GBK; each line's item is left 0. A text that is not one gives what it could read. An
// `edited` run's lines are split into `text` and `after` (editedLineOf).
std::vector<CleanedFile> removedLinesOf(std::string_view text, bool edited = false);

// A line of an edit's removed-lines.txt (after "12: "), GBK, as `text` and `after`: "+ 1/100 祝福油" → ("",
// "1/100 祝福油"); "a → b" → ("a", "b"). An edit changes no " → " in a line but one the new name brings, so the
// middle one of an odd number of them is the one written between the two.
std::pair<std::string, std::string> editedLineOf(std::string_view line);

// The lines a run cut short (killed before its end, so without removed-lines.txt) removed or changed, file by
// file as its manifest lists them: the run's rule applied again to each kept copy, whose result must be the bytes
// the run wrote (their digest). A file whose copy is missing or gives other bytes comes without its lines.
std::vector<CleanedFile> linesOfKeptCopies(const RunManifest& run);

// The removed lines of the run `name`, from its removed-lines.txt, or for a run killed before its end from its
// kept copies (linesOfKeptCopies): nothing when the record is not the user's own.
std::optional<std::vector<CleanedFile>> readRemovedLines(std::string_view name);

// What a kept run did, as its record tells it, for showing it again as after the run: its items and files with
// lines removed (their lines from `lines`, removedLinesOf of its removed-lines.txt; a run killed before its end
// has none, and then its files come from the manifest without their lines), the files only rewritten, how far
// it got, its mode, and its record's folder and name. Each line counts for the item its drop line names. An edit's
// run gives its edit, its lines' `after` (split here when `lines` were read without it) and the files that
// already dropped its item; an added line counts for the added item.
JobResult recordedResult(const RunManifest& run, const std::optional<std::vector<CleanedFile>>& lines);

#ifdef _WIN32
std::string removedLinesText(const JobResult& result, bool forWindows = true);
#else
std::string removedLinesText(const JobResult& result, bool forWindows = false);
#endif
