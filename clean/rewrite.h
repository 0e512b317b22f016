#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/item_lookup.h"
#include "clean/job.h"
#include "clean/run_record.h"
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
// to it, its path as shown, and that root (none: nothing checks that the folder is still below it).
struct DropFileAt {
    const TreeDirectory& folder;
    const SystemName& name;
    const std::vector<SystemName>& folders;
    const std::string& path;
    const TreeDirectory* root = nullptr;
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
    bool changed = false;                  // its bytes were replaced (or would be, in a dry run)
    std::vector<RemovedLine> removed;      // the lines that went (or would go); their item is the key's index
    std::unique_ptr<PendingSave> pending;  // with `defer`: the save still to finish
};

// Cleans the drop file `name` of `folder` in place. It is read once, through the folder and never through a
// link, and decoded (UTF-8 with or without EF BB BF, UTF-16 with a mark, or UTF-16 that the Unicode test
// found and that holds 00, all to GBK; one holding a character GBK lacks is left alone rather than given a
// "?"); TABs become spaces and runs of blanks collapse (collapseBlanks); each line, ended by CR LF, LF or a
// lone CR, is dropped when its second field is a listed item (listedItem), and kept otherwise with its own
// line end. A last line without an end gains the end of the line before it, or CR LF when it is the only line
// ("" → CR LF). New bytes equal to the old ones are not written, and the new ones replace the old only if
// the file is still what was read (replaceTreeFile). In a dry run nothing is written, but a file its owner
// may not write is left alone as the real run would leave it. With a `record`, the old bytes and the file's
// entry are kept there first, on the disk, and a file whose old bytes cannot be kept is left alone; a file
// whose save then fails is withdrawn from the record. Running out of memory leaves the file alone, and so does
// a size above kLargestDropFile. `beforeRead` hears the size of a file about to be read (see readTreeFile).
// With `defer` and a record, a file to be replaced is kept in the record and given back with its save
// `pending`, so that many files share one sync of the record before their renames: finishDropFile replaces it.
DropFileOutcome rewriteDropFile(const DropFileAt& file, const ItemLookup& keys, const JobOptions& options,
                                RunRecord* record, DropFileBuffers& buffers,
                                const std::function<void(std::uint64_t size)>& beforeRead = {}, bool defer = false);

// Finishes the pending save of `outcome` once its record line is on the disk (`recorded`), or withdraws it from
// the record and leaves the file alone (backupFailed) when the record could not be put there.
void finishDropFile(const DropFileAt& file, DropFileOutcome& outcome, RunRecord& record, bool recorded);

// The rewrite of one drop file's bytes in memory, as rewriteDropFile does it: decoded, blanks collapsed,
// the lines of listed items dropped, the rest kept with their own line ends. Gives why the file must be left
// exactly as it was (with `detail` for a character GBK lacks: "U+1F600"), or nothing and `output` holding
// the new bytes (equal to `raw` when nothing changes). `removed`, when given, gains each dropped line: its
// number, its item and its text as decoded. "1/100 祝福油" CR LF "1/50 苹果" with 【祝福油】 listed →
// "1/50 苹果" CR LF; FF FE 00 D8 → badUtf16.
std::optional<LeftAloneReason> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                             std::vector<RemovedLine>* removed = nullptr,
                                             std::string* detail = nullptr);

// Why a drop file was left as it was, when reading it (readFailure) or replacing it (saveFailure) failed with
// `error`: TreeError::changed → changedDuringRun, TreeError::readOnly → readOnly, a link → link, TreeError::tooBig
// → tooBig, TreeError::moved → movedDuringRun.
LeftAloneReason readFailure(TreeError error);
LeftAloneReason saveFailure(TreeError error);

// The blanks rule: each TAB becomes a space, then a maximal run of n spaces becomes
// f2(f3(f4(f5(f5(n))))) spaces, fk(n) = n / k + n % k, exactly as replacing five, five, four, three and
// two spaces by one, each over the whole text, would leave it. 1..178 → 1, 179 → 2, 180 → 1, 779 → 3.
std::string collapseBlanks(std::string_view text);

// The second member of splitAt(line, " "), without copying, or nothing when there are fewer than two.
// "1/100 祝福油" → 祝福油; " 1/100 祝福油" → 1/100; "1/100 " → nothing; a space after a lead byte
// (B0 20) belongs to its character and splits nothing, one after 80 (the euro sign) or FF does split.
std::optional<std::string_view> secondField(std::string_view line);
