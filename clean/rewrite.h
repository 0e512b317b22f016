#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/job.h"
#include "clean/run_record.h"
#include "droptext/drop_text.h"
#include "droptext/item_lookup.h"
#include "sys/tree.h"
#include "text/text_buffer.h"

// The buffers of one worker, reused from drop file to drop file.
struct DropFileBuffers {
    std::string source;
    TextBuffer output;
};

// Gives the buffers' memory back to the system. Assigning empty ones would not: a string assigned a short one
// keeps its capacity.
inline void releaseBuffers(DropFileBuffers& buffers) {
    const DropFileBuffers spent = std::move(buffers);
}

// The largest drop file a run reads: a bigger one is left alone (tooBig) from its size, before a byte is read.
// The real trees' largest table is a few hundred KB; 64 MiB leaves room for any real one.
constexpr std::uint64_t kLargestDropFile = std::uint64_t{64} << 20;

// Where a drop file is: its open folder, its name there, the names of the folders from the tree's root down
// to it, its path as shown, that root (none: nothing checks that the folder is still below it), and the
// folder's identity (directoryIdentity) when the walk took it (all 0: it is asked for at each save).
struct DropFileAt {
    const TreeDirectory& folder;
    const SystemName& name;
    const std::vector<SystemName>& folders;
    const std::string& path;
    const TreeDirectory* root = nullptr;
    FileStamp folderIdentity = {};
};

// A save that waits for the run record: the file as read, its new bytes, and its entry, kept in the record but
// perhaps not on the disk yet. It is finished (finishDropFile) once the record's line `ticket` is on the disk.
struct PendingSave {
    TreeFile file;
    std::string bytes;
    RecordedFile entry;
    std::uint64_t ticket = 0;
};

// What became of one drop file.
struct DropFileOutcome {
    bool leftAlone = false;  // exactly as it was, for `reason`
    LeftAloneReason reason = LeftAloneReason::notLoaded;
    std::string detail;
    bool notDropTable = false;             // text without a drop line: left exactly as it was, and no failure
    bool changed = false;                  // its bytes were replaced (or would be, in a dry run)
    std::vector<RemovedLine> removed;      // the lines that went (or would go); their item is the key's index
    std::vector<int> emptiedGroups;        // the #CHILD lines of the groups `removed` left empty (emptiedGroups)
    std::unique_ptr<PendingSave> pending;  // with `defer`: the save still to finish
    bool alreadyDrops = false;             // an edit found the item it brings in there (JobResult::alreadyDropping)
    // A rate edit's lines of listed items whose rate it may not change (each `after` ""): JobResult::unchangeable.
    std::vector<RemovedLine> unchangeable;
};

// The monster of a drop file: the last name of its path (GBK, split at kPathSeparator walking by character) without
// its ".txt" in any letter case. "怪物/祝福骷髅.TXT" → "祝福骷髅".
std::string monsterOf(std::string_view path);

// Whether `monster` fits `pattern`, character by character as GBK reads them: "*" stands for any run of
// characters, "?" for one (a two-byte character too), anything else for itself, byte for byte. "*骷髅*" fits
// 祝福骷髅王; "?骷髅" fits 大骷髅 but not 骷髅; a pattern never matches half a character.
bool monsterFits(std::string_view pattern, std::string_view monster);

// Whether the edit may change the drop file at `path`: an add only the tables of its monsters (any of them
// fits, monsterFits; none listed: every table); every other edit any table.
bool editsTable(const DropEdit& edit, std::string_view path);

// Cleans the drop file `name` of `folder` in place. It is read once, through the folder and never through a
// link, and its text cleaned by cleanDropText: decoded to GBK (one holding a character GBK lacks is left alone
// rather than given a "?"), blanks collapsed, the drop lines of listed items dropped (with options.keepFormat,
// only those lines cut out of its own bytes). A file of text without a drop line is notDropTable, untouched. New bytes
// equal to the old ones are not written, and the new ones replace the old only if the file is still what was read
// (replaceTreeFile). In a dry run nothing is written, but a file its owner may not write is left alone as the real run
// would leave it. With a `record`, the old bytes and the file's entry are kept there first, on the disk, and a file
// whose old bytes cannot be kept is left alone; a file whose save then fails is withdrawn from the record. Running out
// of memory leaves the file alone, and so does a size above kLargestDropFile. `beforeRead` hears the size of a
// file about to be read (see readTreeFile). With `defer` and a record, a file to be replaced is kept in the
// record and given back with its save `pending`, so that many files share one sync of the record before their
// renames: finishDropFile replaces it.
// With options.edit the text is edited by editDropText instead (every other byte kept, as keepFormat): each line
// changed or added is in `removed` with its `after`, and a table the edit may not change (editsTable) is not read.
DropFileOutcome rewriteDropFile(const DropFileAt& file, const ItemLookup& keys, const JobOptions& options,
                                RunRecord* record, DropFileBuffers& buffers,
                                const std::function<void(std::uint64_t size)>& beforeRead = {}, bool defer = false);

// Finishes the pending save of `outcome` once its record line is on the disk (`recorded`), or withdraws it from
// the record and leaves the file alone (backupFailed) when the record could not be put there.
void finishDropFile(const DropFileAt& file, DropFileOutcome& outcome, RunRecord& record, bool recorded);

// Why a drop file was left as it was, when reading it (readFailure) or replacing it (saveFailure) failed with
// `error`: TreeError::changed → changedDuringRun, TreeError::readOnly → readOnly, a link → link, TreeError::tooBig
// → tooBig, TreeError::moved → movedDuringRun.
LeftAloneReason readFailure(TreeError error);
LeftAloneReason saveFailure(TreeError error);

// Why a drop file was left as it was when its text could not be cleaned whole (cleanDropText): each
// TextProblem has the reason of the same name, holdsNul → holdsNul (notDropTable is none: no failure).
LeftAloneReason textFailure(TextProblem problem);
