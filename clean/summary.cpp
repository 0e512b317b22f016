/*
 * Turns the result of a run or an undo into the GBK sentences a front end prints, with each name
 * or path passed through the caller's ShowName. endLines gives the whole ending of a finished run:
 * the nothing-found line when it applies, the done line, the files left alone, the files that are
 * no drop tables, and then summaryLines. stoppedLine gives the first line of a stopped run
 * instead. In a run's ending, each file list is cut to its first kLeftAloneShown entries, with one
 * more-line when it is longer; undoLines lists every file. The helpers in the anonymous namespace
 * pick a sentence from the run's edit kind and its dry-run flag.
 */
#include "clean/summary.h"

#include <algorithm>

#include "clean/edit_request.h"
#include "clean/messages.h"

namespace {

// How many files left alone the end of a run names; the listings name them all.
constexpr std::size_t kLeftAloneShown = 5;

std::string number(std::size_t n) {
    return std::to_string(n);
}

// Puts the separator only between entries, never before the first one: {A, B, C} gives A,
// separator, B, separator, C, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const ShowName& shown) {
    const std::string separator = gbkSentence(kListSeparator);
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + shown(item);
    return text;
}

// False for a cleaning run with no edit, so callers can test for an add without checking the
// pointer first.
bool adds(const JobResult& result) {
    return result.edit && result.edit->kind == EditKind::add;
}

// What the edit was: "替换物品：祝福油 → 超级祝福油", "改爆率：x10", "加爆率：1/100 祝福油".
std::string editLine(const DropEdit& edit, const JobResult& result, const ShowName& shown) {
    // A rename names the first requested item as the old one, or an empty name when there is none.
    // The add case, and any value the switch does not list, fall through to the add sentence below
    // it.
    switch (edit.kind) {
        case EditKind::rename:
            return gbkSentence(kEditRename,
                               {shown(result.items.empty() ? std::string() : result.items[0]), shown(edit.newItem)});
        case EditKind::rate:
            return gbkSentence(kEditRate, {rateChangeText(edit.rate)});
        case EditKind::add:
            break;
    }
    return gbkSentence(kEditAdd, {shown(edit.addedLine)});
}

// Gives one of six sentences: no edit, an add, or a rename or rate, each with a dry form and a
// written form. adds() is tested before the general edit case, since an add is also an edit.
std::string_view checkedSentence(const JobResult& result) {
    const bool dry = result.dryRun;
    if (!result.edit) return dry ? kCheckedDry : kChecked;
    if (adds(result)) return dry ? kAddCheckedDry : kAddChecked;
    return dry ? kEditCheckedDry : kEditChecked;
}

}  // namespace

std::string doneLine(const JobResult& result) {
    // The dry-run test comes first, so a previewed edit says the preview is done rather than
    // giving the edit's own sentence.
    if (result.dryRun) return gbkSentence(kPreviewDone);
    if (!result.edit) return gbkSentence(kCleaned);
    return gbkSentence(byEditKind(result.edit->kind, kRenamed, kRateChanged, kDropAdded));
}

std::string stoppedLine(const JobResult& result) {
    // Unlike doneLine, a stopped dry run gets the same sentence as a stopped written one.
    if (!result.edit) return gbkSentence(kStopped);
    return gbkSentence(byEditKind(result.edit->kind, kRenameStopped, kRateStopped, kAddStopped));
}

std::string nameAsItIs(std::string_view gbk) {
    return std::string(gbk);
}

std::string nothingFoundLine(const JobResult& result, const ShowName& shown) {
    // Any removed line, or any line listed as unchangeable, means something matched, so no
    // nothing-found sentence is given.
    if (linesRemoved(result) > 0 || !result.unchangeable.empty()) return {};
    if (adds(result)) return gbkSentence(kNothingAdded, {shown(result.edit->addedLine)});
    // Names every requested item, not only some of them, since here none of them matched.
    return gbkSentence(result.edit ? kNothingToEdit : kNothingFound, {joined(result.items, shown)});
}

std::vector<std::string> summaryLines(const JobResult& result, const ShowName& shown) {
    const bool dry = result.dryRun;
    // Computed once for the checked sentence; linesRemoved is called again below for the
    // without-match test.
    const std::string removed = std::to_string(linesRemoved(result));
    std::vector<std::string> lines;
    for (const std::string& warning : result.warnings)
        lines.push_back(gbkSentence(kWarning, {shown(warning)}));
    if (dry) lines.push_back(gbkSentence(kDryRun));
    if (result.edit) {
        lines.push_back(gbkSentence(adds(result) ? kModeAdd : kModeEdit));
        lines.push_back(editLine(*result.edit, result, shown));
    } else {
        lines.push_back(gbkSentence(result.keepFormat ? kModeKeepFormat : kModeNormalize));
    }
    // Takes three arguments in this order: files done, files cleaned, lines removed. For 12 files
    // checked, 2 cleaned and 3 lines gone, the sentence gets 12, 2 and 3.
    lines.push_back(gbkSentence(checkedSentence(result),
                                {std::to_string(result.fileDone), number(result.cleaned.size()), removed}));
    if (result.filesOnlyReformatted > 0)
        lines.push_back(
            gbkSentence(dry ? kReformattedDry : kReformatted, {std::to_string(result.filesOnlyReformatted)}));
    for (std::size_t i = 0; i < result.items.size(); ++i) {
        // An item past the end of the per-item counts is taken as 0 and skipped, so the two
        // vectors may differ in length.
        const int count = i < result.linesRemovedPerItem.size() ? result.linesRemovedPerItem[i] : 0;
        // An add has its one item, counted above already.
        if (count == 0 || adds(result)) continue;
        const std::string_view pattern =
            result.edit ? (dry ? kItemEditedDry : kItemEdited) : (dry ? kItemRemovedDry : kItemRemoved);
        lines.push_back(gbkSentence(pattern, {shown(result.items[i]), std::to_string(count)}));
    }
    if (!result.alreadyDropping.empty()) {
        lines.push_back(gbkSentence(adds(result) ? kAlreadyDroppingAdd : kAlreadyDroppingRename,
                                    {number(result.alreadyDropping.size())}));
        for (std::size_t i = 0; i < result.alreadyDropping.size() && i < kLeftAloneShown; ++i)
            lines.push_back(shown(result.alreadyDropping[i]));
        if (result.alreadyDropping.size() > kLeftAloneShown) lines.push_back(gbkSentence(kMoreLeftAlone));
    }
    if (!result.unchangeable.empty()) {
        // The total counts lines, not files, across all unchangeable files. Each line is then
        // listed as path:line: text until five have been shown. With files of 4 and 3 lines, the
        // sentence says 7, five lines are listed and the more-line follows.
        std::size_t count = 0;
        for (const CleanedFile& file : result.unchangeable)
            count += file.lines.size();
        lines.push_back(gbkSentence(kRateUnchangeable, {number(count)}));
        std::size_t listed = 0;
        for (const CleanedFile& file : result.unchangeable)
            for (const RemovedLine& line : file.lines)
                if (listed++ < kLeftAloneShown)
                    lines.push_back(shown(file.path) + ':' + std::to_string(line.number) + ": " + shown(line.text));
        if (count > kLeftAloneShown) lines.push_back(gbkSentence(kMoreLeftAlone));
    }
    const std::vector<std::string> unmatched = itemsWithoutMatch(result);
    // Unmatched items are named only when some line was removed; when none was, nothingFoundLine
    // already names the items at the end of the run.
    if (!unmatched.empty() && linesRemoved(result) > 0)
        lines.push_back(gbkSentence(kWithoutMatch, {joined(unmatched, shown)}));
    // A problem reading the items table takes the place of the table-used sentence and is shown as
    // its own line.
    if (!result.itemTableProblem.empty()) {
        lines.push_back(shown(result.itemTableProblem));
    } else if (!result.itemTable.empty()) {
        lines.push_back(gbkSentence(kItemTableUsed, {shown(result.itemTable), number(result.itemTableNames)}));
    }
    if (!result.itemsNotInItemTable.empty())
        lines.push_back(gbkSentence(kItemsNotInItemTable, {joined(result.itemsNotInItemTable, shown)}));
    if (!result.excluded.empty()) lines.push_back(gbkSentence(kExcluded, {joined(result.excluded, shown)}));
    for (const ItemSuggestion& suggestion : result.suggestions)
        lines.push_back(gbkSentence(kSuggestion, {shown(suggestion.item), joined(suggestion.names, shown)}));
    if (!result.newItemNotInItemTable.empty())
        lines.push_back(gbkSentence(kNewItemNotInItemTable, {shown(result.newItemNotInItemTable)}));
    if (!result.emptiedGroups.empty()) {
        lines.push_back(
            gbkSentence(dry ? kEmptiedGroupCountDry : kEmptiedGroupCount, {number(result.emptiedGroups.size())}));
        for (std::size_t i = 0; i < result.emptiedGroups.size() && i < kLeftAloneShown; ++i)
            lines.push_back(gbkSentence(
                kEmptiedGroup, {shown(result.emptiedGroups[i].path), std::to_string(result.emptiedGroups[i].line)}));
        if (result.emptiedGroups.size() > kLeftAloneShown) lines.push_back(gbkSentence(kMoreLeftAlone));
    }
    // Counts only the left-alone files whose reason is a failed backup; endLines lists the
    // left-alone files themselves.
    const auto notBackedUp = std::count_if(result.leftAlone.begin(), result.leftAlone.end(), [](const LeftAlone& f) {
        return f.reason == LeftAloneReason::backupFailed;
    });
    if (notBackedUp > 0) lines.push_back(gbkSentence(kNotBackedUp, {number(static_cast<std::size_t>(notBackedUp))}));
    if (!result.recordFolder.empty()) lines.push_back(gbkSentence(kRecord, {result.recordFolder}));
    return lines;
}

std::vector<std::string> endLines(const JobResult& result, const ShowName& shown) {
    std::vector<std::string> lines;
    // The line is empty when something matched, so nothing is added then.
    if (std::string line = nothingFoundLine(result, shown); !line.empty()) lines.push_back(std::move(line));
    lines.push_back(doneLine(result));
    if (!result.leftAlone.empty()) {
        lines.push_back(gbkSentence(kLeftAloneCount, {number(result.leftAlone.size())}));
        // Each of the first five gets its path and the text of its reason.
        for (std::size_t i = 0; i < result.leftAlone.size() && i < kLeftAloneShown; ++i)
            lines.push_back(
                gbkSentence(kFileWithReason, {shown(result.leftAlone[i].path), leftAloneText(result.leftAlone[i])}));
        if (result.leftAlone.size() > kLeftAloneShown) lines.push_back(gbkSentence(kMoreLeftAlone));
    }
    if (!result.notDropTables.empty()) {
        lines.push_back(gbkSentence(kNotDropTableCount, {number(result.notDropTables.size())}));
        for (std::size_t i = 0; i < result.notDropTables.size() && i < kLeftAloneShown; ++i)
            lines.push_back(shown(result.notDropTables[i]));
        if (result.notDropTables.size() > kLeftAloneShown) lines.push_back(gbkSentence(kMoreLeftAlone));
    }
    // The summary comes last, after the done line and the file lists.
    for (std::string& line : summaryLines(result, shown))
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> undoLines(const UndoResult& result, const ShowName& shown) {
    // An undo that did not run gives only its refusal, passed through shown as a path would be.
    if (!result.ran) return {shown(result.refusal)};
    std::vector<std::string> lines = {gbkSentence(kUndone), gbkSentence(kRestored, {number(result.restored.size())})};
    if (!result.leftAlone.empty()) {
        lines.push_back(gbkSentence(kNotRestored, {number(result.leftAlone.size())}));
        // Unlike a run's ending, every file the undo left alone is listed here, with no cut at
        // five.
        for (const LeftAlone& file : result.leftAlone)
            lines.push_back(gbkSentence(kFileWithReason, {shown(file.path), leftAloneText(file)}));
    }
    if (!result.alreadyOld.empty()) {
        lines.push_back(gbkSentence(kAlreadyOldCount, {number(result.alreadyOld.size())}));
        for (const std::string& path : result.alreadyOld)
            lines.push_back(gbkSentence(kFileWithReason, {shown(path), gbkSentence(kAlreadyOld)}));
    }
    // With no record folder, the sentence says the undo was not recorded; with one, it gives the
    // count of restored files the record lacks.
    if (result.unrecorded > 0)
        lines.push_back(result.recordFolder.empty() ? gbkSentence(kUndoNotRecorded)
                                                    : gbkSentence(kUndoPartlyRecorded, {number(result.unrecorded)}));
    if (!result.recordFolder.empty()) lines.push_back(gbkSentence(kRecord, {result.recordFolder}));
    return lines;
}
