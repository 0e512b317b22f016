#include "clean/rewrite.h"

#include <new>
#include <vector>

#include "clean/run_record.h"
#include "droptext/drop_edit.h"
#include "droptext/drop_groups.h"
#include "droptext/drop_text.h"
#include "sys/sha256.h"

namespace {

// The groups that losing `dropped` empties. The file's text is decoded once more, with no item listed, only for
// files that lose lines: normalised, it keeps every line and its number.
std::vector<int> groupsLeftEmpty(std::string_view raw, const std::vector<DroppedLine>& dropped) {
    static const ItemLookup noItems = lookupOfItems({});
    TextBuffer text;
    if (cleanDropText(raw, noItems, text)) return {};
    std::vector<int> numbers;
    numbers.reserve(dropped.size());
    for (const DroppedLine& line : dropped)
        numbers.push_back(line.number);
    return emptiedGroups(text.bytes(), numbers);
}

// The length of the GBK character at `at`: two from a lead byte 81..FE that has a byte after it, else one.
std::size_t characterLength(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= 0x81 && byte <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

std::vector<std::string_view> charactersOf(std::string_view text) {
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

// Whether the drop file's folder is still where the walk found it below the tree's root. The root itself cannot
// leave the tree; any other folder is looked for by its identity, taken once by the walk.
bool folderInPlace(const DropFileAt& at) {
    if (!at.root || at.folders.empty()) return true;
    if (at.folderIdentity == FileStamp{}) return reachesFolder(*at.root, at.folders, at.folder);
    return reachesFolder(*at.root, at.folders, at.folderIdentity);
}

}  // namespace

std::string monsterOf(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t at = 0; at < path.size(); at += characterLength(path, at))
        if (path[at] == kPathSeparator) start = at + 1;
    std::string_view name = path.substr(start);
    if (name.size() >= 4) name.remove_suffix(4);
    return std::string(name);
}

bool monsterFits(std::string_view pattern, std::string_view monster) {
    const std::vector<std::string_view> want = charactersOf(pattern);
    const std::vector<std::string_view> have = charactersOf(monster);
    // The usual wildcard walk: on a mismatch, the last "*" takes one more character.
    std::size_t p = 0, m = 0, star = want.size(), starFrom = 0;
    while (m < have.size()) {
        if (p < want.size() && want[p] == "*") {
            star = p++;
            starFrom = m;
        } else if (p < want.size() && (want[p] == "?" || want[p] == have[m])) {
            ++p;
            ++m;
        } else if (star < want.size()) {
            p = star + 1;
            m = ++starFrom;
        } else {
            return false;
        }
    }
    while (p < want.size() && want[p] == "*")
        ++p;
    return p == want.size();
}

bool editsTable(const DropEdit& edit, std::string_view path) {
    if (edit.kind != EditKind::add || edit.monsters.empty()) return true;
    const std::string monster = monsterOf(path);
    for (const std::string& pattern : edit.monsters)
        if (monsterFits(pattern, monster)) return true;
    return false;
}

LeftAloneReason readFailure(TreeError error) {
    switch (error) {
        case TreeError::link:
            return LeftAloneReason::link;
        case TreeError::notRegularFile:
            return LeftAloneReason::notRegularFile;
        case TreeError::changed:
            return LeftAloneReason::changedDuringRun;
        case TreeError::outOfMemory:
            return LeftAloneReason::outOfMemory;
        case TreeError::tooBig:
            return LeftAloneReason::tooBig;
        default:
            return LeftAloneReason::notLoaded;
    }
}

LeftAloneReason saveFailure(TreeError error) {
    switch (error) {
        case TreeError::readOnly:
            return LeftAloneReason::readOnly;
        case TreeError::changed:
            return LeftAloneReason::changedDuringRun;
        case TreeError::attributesNotKept:
            return LeftAloneReason::attributesNotKept;
        case TreeError::ownerNotKept:
            return LeftAloneReason::ownerNotKept;
        case TreeError::moved:
            return LeftAloneReason::movedDuringRun;
        case TreeError::outOfMemory:
            return LeftAloneReason::outOfMemory;
        default:
            return LeftAloneReason::saveFailed;
    }
}

LeftAloneReason textFailure(TextProblem problem) {
    switch (problem) {
        case TextProblem::holdsNul:
            return LeftAloneReason::holdsNul;
        case TextProblem::badUtf16:
            return LeftAloneReason::badUtf16;
        case TextProblem::badUtf8:
            return LeftAloneReason::badUtf8;
        case TextProblem::notInGbk:
            return LeftAloneReason::notInGbk;
        case TextProblem::encodingWouldChange:
            return LeftAloneReason::encodingWouldChange;
        case TextProblem::notDropTable:
            break;
    }
    return LeftAloneReason::notLoaded;
}

DropFileOutcome rewriteDropFile(const DropFileAt& at, const ItemLookup& keys, const JobOptions& options,
                                RunRecord* record, DropFileBuffers& buffers,
                                const std::function<void(std::uint64_t)>& beforeRead, bool defer) {
    const TreeDirectory& folder = at.folder;
    const SystemName& name = at.name;
    DropFileOutcome outcome;
    const auto leaveAlone = [&](LeftAloneReason reason, std::string detail = {}) {
        outcome.leftAlone = true;
        outcome.reason = reason;
        outcome.detail = std::move(detail);
        outcome.changed = false;
        outcome.removed.clear();
        outcome.emptiedGroups.clear();
        outcome.alreadyDrops = false;
        outcome.unchangeable.clear();
        outcome.pending.reset();
        return std::move(outcome);
    };
    try {
        // A table the add was not asked for is not the edit's business: not even read.
        if (options.edit && !editsTable(*options.edit, at.path)) return outcome;
        TreeFile file;
        TreeError error = TreeError::none;
        if (!readTreeFile(folder, name, file, buffers.source, error, kLargestDropFile, beforeRead))
            return leaveAlone(readFailure(error));
        const std::string_view raw = buffers.source;
        std::vector<DroppedLine> dropped;
        std::vector<EditedLine> edited;
        std::vector<EditedLine> unchangeable;
        const auto problem =
            options.edit ? editDropText(raw, keys, *options.edit, buffers.output, &edited, &outcome.alreadyDrops,
                                        &outcome.detail, &unchangeable)
                         : cleanDropText(raw, keys, buffers.output, &dropped, &outcome.detail, options.keepFormat);
        if (problem) {
            if (*problem != TextProblem::notDropTable) return leaveAlone(textFailure(*problem), outcome.detail);
            // Not a drop table: none of ours to change, and no failure either.
            outcome.notDropTable = true;
            outcome.alreadyDrops = false;
            return outcome;
        }
        outcome.removed.reserve(dropped.size() + edited.size());
        if (!dropped.empty()) outcome.emptiedGroups = groupsLeftEmpty(raw, dropped);
        for (DroppedLine& line : dropped)
            outcome.removed.push_back({line.number, line.item, std::move(line.text)});
        for (EditedLine& line : edited)
            outcome.removed.push_back({line.number, line.item, std::move(line.before), std::move(line.after)});
        for (EditedLine& line : unchangeable)
            outcome.unchangeable.push_back({line.number, line.item, std::move(line.before)});
        if (buffers.output.bytes() == raw) return outcome;
        outcome.changed = true;
        // A folder moved out of the tree is someone else's now: its files are not ours to change or report. The
        // save looks once its new file is in place; a dry run has only this look.
        const auto stillInPlace = [&] { return folderInPlace(at); };
        if (options.dryRun && !stillInPlace()) return leaveAlone(LeftAloneReason::movedDuringRun);
        // What the real run would refuse, the dry run must not promise, and the record need not keep.
        const TreeError refusal = checkReplaceable(folder, name, file);
        if (refusal != TreeError::none) return leaveAlone(saveFailure(refusal));
        // A file with other names would become two: the replace gives the new bytes to this name only, and an
        // undo could not join them again. Only the run can tell whether every name is under the tree and
        // replaceable, so the simple rule: a drop table with more than one name is never replaced.
        // A second name that is a kept copy in the user's own records (as an earlier version kept them) is the
        // record's, not someone else's: the old bytes live on there, as a copy would.
        if (file.stamp().links > 1 && !(file.stamp().links == 2 && isKeptCopy(at.folders, name, file.stamp())))
            return leaveAlone(LeftAloneReason::hardLinks);
        if (options.dryRun) return outcome;
        RecordedFile entry;
        if (record) {
            // Nothing is replaced without its old bytes and its entry on the disk first.
            entry.relative = at.folders;
            entry.relative.push_back(name);
            entry.path = at.path;
            entry.mode = file.stamp().mode;
            entry.owner = file.stamp().owner;
            entry.group = file.stamp().group;
            entry.oldHash = sha256Hex(raw);
            entry.newHash = sha256Hex(buffers.output.bytes());
            entry.linesRemoved = static_cast<int>(outcome.removed.size());
            if (defer) {
                auto pending = std::make_unique<PendingSave>();
                if (!record->keep(entry, raw, &pending->ticket)) return leaveAlone(LeftAloneReason::backupFailed);
                pending->file = std::move(file);
                pending->bytes = std::string(buffers.output.bytes());
                pending->entry = std::move(entry);
                outcome.pending = std::move(pending);
                return outcome;
            }
            if (!record->keep(entry, raw)) return leaveAlone(LeftAloneReason::backupFailed);
        }
        if (!replaceTreeFile(folder, name, file, buffers.output.bytes(), error, stillInPlace)) {
            if (record) record->withdraw(entry);
            return leaveAlone(saveFailure(error));
        }
    } catch (const std::bad_alloc&) {
        // One file too big for the memory at hand; the next ones may well fit.
        releaseBuffers(buffers);
        return leaveAlone(LeftAloneReason::outOfMemory);
    }
    return outcome;
}

void finishDropFile(const DropFileAt& at, DropFileOutcome& outcome, RunRecord& record, bool recorded) {
    const std::unique_ptr<PendingSave> pending = std::move(outcome.pending);
    const auto leaveAlone = [&](LeftAloneReason reason) {
        record.withdraw(pending->entry);
        outcome.leftAlone = true;
        outcome.reason = reason;
        outcome.changed = false;
        outcome.removed.clear();
        outcome.emptiedGroups.clear();
        outcome.alreadyDrops = false;
    };
    if (!recorded) return leaveAlone(LeftAloneReason::backupFailed);
    const auto stillInPlace = [&] { return folderInPlace(at); };
    TreeError error = TreeError::none;
    if (!replaceTreeFile(at.folder, at.name, pending->file, pending->bytes, error, stillInPlace))
        leaveAlone(saveFailure(error));
}
