#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/item_lookup.h"
#include "clean/job.h"
#include "sys/tree.h"
#include "text/text_buffer.h"

// The buffers of one worker, reused from drop file to drop file.
struct DropFileBuffers {
    std::string source;
    TextBuffer output;
};

class RunRecord;

// Where a drop file is: its open folder, its name there, the names of the folders from the tree's root down
// to it, and that root (none: nothing checks that the folder is still below it).
struct DropFileAt {
    const TreeDirectory& folder;
    const SystemName& name;
    const std::vector<SystemName>& folders;
    const TreeDirectory* root = nullptr;
};

// What became of one drop file.
struct DropFileOutcome {
    bool leftAlone = false;  // exactly as it was, for `reason`
    LeftAloneReason reason = LeftAloneReason::notLoaded;
    std::string detail;
    bool changed = false;              // its bytes were replaced (or would be, in a dry run)
    std::vector<RemovedLine> removed;  // the lines that went (or would go); their item is the key's index
    // With a run record: what the record's manifest tells of the replaced file.
    std::uint32_t mode = 0;
    std::string oldHash;
    std::string newHash;
};

// Cleans the drop file `name` of `folder` in place. It is read once, through the folder and never through a
// link, and decoded (UTF-8 with or without EF BB BF, UTF-16 with a mark, or UTF-16 that the Unicode test
// found and that holds 00, all to GBK; one holding a character GBK lacks is left alone rather than given a
// "?"); TABs become spaces and runs of blanks collapse (collapseBlanks); each line, ended by CR LF, LF or a
// lone CR, is dropped when its second field is a listed item (listedItem), and kept otherwise with its own
// line end. A last line without an end gains the end of the line before it, or CR LF when it is the only line
// ("" → CR LF). New bytes equal to the old ones are not written, and the new ones replace the old only if
// the file is still what was read (replaceTreeFile). In a dry run nothing is written, but a file its owner
// may not write is left alone as the real run would leave it. With a `record`, the old bytes are kept there
// first, and a file whose old bytes cannot be kept is left alone. Running out of memory leaves the file alone.
// A file with more than one name (hard links) is left alone (hardLinks) rather than changed, and so is one
// whose folder is no longer reached from the root by the walk's names (movedDuringRun), checked before the
// file is judged and again once the new file is in place.
DropFileOutcome rewriteDropFile(const DropFileAt& file, const ItemLookup& keys, const JobOptions& options,
                                RunRecord* record, DropFileBuffers& buffers);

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
// `error`: TreeError::changed → changedDuringRun, TreeError::readOnly → readOnly, a link → link,
// TreeError::moved → movedDuringRun.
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
