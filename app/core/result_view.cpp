/*
 * Builds the result dialog's data from a job's result, a look's result or a check's result, and
 * the shells only draw it. Each resultModel overload follows the same steps: it collects GBK
 * sentences for the summary and joins them into UTF-16, adds groups whose heading counts their
 * members and skips any group that would be empty, and sets the buttons. The helpers group,
 * sentence and foundRow give all three overloads the same headings and rows. missingItems decides
 * both the check's first groups and whether its fixes are offered. resultLineRows makes a cleaned
 * file's rows apart from the model, for the file a row points to by index.
 */
#include "app/core/result_view.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "clean/messages.h"
#include "clean/summary.h"
#include "sys/codepage.h"

namespace {

// Converts each GBK line and puts "\n" between lines, none before the first; an empty list gives
// an empty text.
std::u16string joinedLines(const std::vector<std::string>& gbkLines) {
    std::u16string text;
    for (const std::string& line : gbkLines)
        text += (text.empty() ? u"" : u"\n") + windowText(line);
    return text;
}

// Fills the GBK pattern with gbkSentence before converting, so every value must already be GBK,
// not UTF-16.
std::u16string sentence(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return windowText(gbkSentence(pattern, values));
}

// A count as decimal text for a pattern's slot.
std::string count(std::size_t n) {
    return std::to_string(n);
}

// The heading's count is `members` as passed, and the caller pushes the members itself, so both
// must agree: three files give the heading "3" and three rows. A colour applies to the heading
// only.
ResultGroupRows group(std::string_view pattern, std::size_t members, std::optional<DesignColour> colour = {}) {
    ResultGroupRows rows;
    rows.heading = {sentence(pattern, {count(members)}), colour, {}};
    rows.members.reserve(members);
    return rows;
}

// "鸡:12: 1/100 祝福油"; a whole file (line 0) is its path.
ResultRow foundRow(std::string_view path, std::string_view monster, int line, std::string_view text) {
    if (line == 0) return {windowText(path), {}, {}};
    return {sentence(kFoundRow, {monster, std::to_string(line), text}), {}, {}};
}

// Adds no group when no file was left unread; each row pairs the path with its reason.
void addUnread(ResultModel& model, const std::vector<LeftAlone>& files) {
    if (files.empty()) return;
    ResultGroupRows rows = group(kGroupUnread, files.size());
    for (const LeftAlone& file : files)
        rows.members.push_back({sentence(kFileWithReason, {file.path, leftAloneText(file)}), {}, {}});
    model.groups.push_back(std::move(rows));
}

// The notInItemTable pattern is never read from here by resultModel(CheckResult), which heads
// those groups per item. The return after the switch covers a value outside the enum.
std::string_view checkGroupPattern(FindingKind kind) {
    switch (kind) {
        case FindingKind::notInItemTable:
            return kCheckNotInItemTable;
        case FindingKind::badRate:
            return kCheckBadRate;
        case FindingKind::emptyGroup:
            return kCheckEmptyGroup;
        case FindingKind::brokenGroup:
            return kCheckBrokenGroup;
        case FindingKind::unknownLine:
            return kCheckUnknownLine;
        case FindingKind::notDropTable:
            return kCheckNotDropTable;
        case FindingKind::goldWithoutAmount:
            return kCheckGoldWithoutAmount;
        case FindingKind::notAMonster:
            return kCheckNotAMonster;
    }
    return kCheckUnknownLine;
}

}  // namespace

std::u16string windowText(std::string_view gbk) {
    return gbkToUtf16(gbk);
}

// A dry run's title wins over an edit's, so an edit's preview is titled as a preview.
ResultModel resultModel(const JobResult& result) {
    const bool dry = result.dryRun;
    const bool edit = result.edit.has_value();
    ResultModel model;
    model.title = dry ? kPreviewTitle : edit ? kEditResultTitle : kResultTitle;

    // Summary order: the nothing-found line, then done or stopped, then the counts, then the
    // pointer to the left-alone list.
    std::vector<std::string> lines;
    // A run stopped or killed part-way found nothing only in the files it reached: said as interrupted.
    if (std::string line = nothingFoundLine(result, nameAsItIs); !line.empty() && !result.stopped)
        lines.push_back(std::move(line));
    // A preview cleaned nothing.
    lines.push_back(result.stopped ? stoppedLine(result) : doneLine(result));
    for (std::string& line : summaryLines(result, nameAsItIs))
        lines.push_back(std::move(line));
    if (!result.leftAlone.empty()) lines.push_back(gbkSentence(kLeftAloneBelow, {count(result.leftAlone.size())}));
    model.summary = joinedLines(lines);

    // The heading and row pattern come from the kind of run and whether it was a preview: an add's
    // preview takes kGroupAddedDry and kAddedFileDry. Each row keeps its index into cleaned, so
    // the shell can open that file's lines later.
    if (!result.cleaned.empty()) {
        // An add's files gained a line; an edit's had lines changed; a cleaning's lost them.
        const bool add = edit && result.edit->kind == EditKind::add;
        const std::string_view heading = add    ? (dry ? kGroupAddedDry : kGroupAdded)
                                         : edit ? (dry ? kGroupEditedDry : kGroupEdited)
                                                : (dry ? kGroupCleanedDry : kGroupCleaned);
        const std::string_view row = add    ? (dry ? kAddedFileDry : kAddedFile)
                                     : edit ? (dry ? kEditedFileDry : kEditedFile)
                                            : (dry ? kCleanedFileDry : kCleanedFile);
        ResultGroupRows files = group(heading, result.cleaned.size());
        for (std::size_t i = 0; i < result.cleaned.size(); ++i) {
            const CleanedFile& file = result.cleaned[i];
            files.members.push_back({sentence(row, {file.path, count(file.lines.size())}), {}, i});
        }
        model.groups.push_back(std::move(files));
    }
    // Files already dropping the item follow the changed files, in the order the result lists
    // them.
    if (!result.alreadyDropping.empty()) {
        ResultGroupRows files = group(kGroupAlreadyDropping, result.alreadyDropping.size());
        for (const std::string& path : result.alreadyDropping)
            files.members.push_back({windowText(path), {}, {}});
        model.groups.push_back(std::move(files));
    }
    if (!result.leftAlone.empty()) {
        ResultGroupRows files = group(kGroupLeftAlone, result.leftAlone.size());
        for (const LeftAlone& file : result.leftAlone)
            files.members.push_back({sentence(kFileWithReason, {file.path, leftAloneText(file)}), {}, {}});
        model.groups.push_back(std::move(files));
    }
    if (!result.notDropTables.empty()) {
        ResultGroupRows files = group(kGroupNotDropTables, result.notDropTables.size());
        for (const std::string& path : result.notDropTables)
            files.members.push_back({windowText(path), {}, {}});
        model.groups.push_back(std::move(files));
    }
    // Items with no match go last, with the heading and every member in kRed.
    if (const std::vector<std::string> unmatched = itemsWithoutMatch(result); !unmatched.empty()) {
        ResultGroupRows items = group(kGroupUnmatched, unmatched.size(), kRed);
        for (const std::string& item : unmatched)
            items.members.push_back({windowText(item), kRed, {}});
        model.groups.push_back(std::move(items));
    }
    // With kFilesOpenedAtStart at 10, ten changed files open at once and eleven do not.
    model.filesOpenAtStart = result.cleaned.size() <= kFilesOpenedAtStart;

    // Record and undo show only after a real run, and each is enabled only when the result names a
    // folder or a record. Only a preview shows the start button.
    model.buttons.openRecordShown = !dry;
    model.buttons.openRecordEnabled = !result.recordFolder.empty();
    model.buttons.undoShown = !dry;
    model.buttons.undoEnabled = !result.recordName.empty();
    model.buttons.startCleaningShown = dry;
    // After an edit, both texts switch to the edit's words, whether or not those buttons show.
    if (edit) {
        model.buttons.startText = kRunEditText;
        model.buttons.undoText = kUndoEditText;
    }
    return model;
}

// The look's summary counts distinct files: sorting the path views and removing duplicates turns
// lines in a.txt, a.txt and b.txt into 2.
ResultModel resultModel(const FindResult& result) {
    ResultModel model;
    model.title = kFindResultTitle;
    std::vector<std::string> lines{gbkSentence(result.stopped ? kFindStopped : kFindDone)};
    std::vector<std::string_view> paths;
    for (const FoundItem& item : result.items)
        for (const FoundLine& line : item.lines)
            paths.push_back(line.path);
    std::sort(paths.begin(), paths.end());
    const auto files = static_cast<std::size_t>(std::unique(paths.begin(), paths.end()) - paths.begin());
    lines.push_back(gbkSentence(kFindChecked, {count(static_cast<std::size_t>(result.fileDone)), count(files),
                                               count(static_cast<std::size_t>(linesFound(result)))}));
    // Only a tree looked through whole tells which items it lacks.
    const std::vector<std::string> nowhere = result.stopped ? std::vector<std::string>{} : itemsFoundNowhere(result);
    if (!nowhere.empty()) {
        // Items found nowhere are joined with kListSeparator into one sentence.
        std::string list;
        for (const std::string& item : nowhere)
            list += (list.empty() ? "" : gbkSentence(kListSeparator)) + item;
        lines.push_back(gbkSentence(kFoundNowhere, {list}));
    }
    if (!result.leftAlone.empty()) lines.push_back(gbkSentence(kLeftAloneBelow, {count(result.leftAlone.size())}));
    model.summary = joinedLines(lines);

    // An item with no lines gets no group of its own; the red group lists it only when the look
    // reached its end.
    for (const FoundItem& item : result.items) {
        if (item.lines.empty()) continue;
        ResultGroupRows rows;
        rows.heading = {sentence(kFoundOfItem, {item.item, count(item.lines.size())}), {}, {}};
        for (const FoundLine& line : item.lines)
            rows.members.push_back(foundRow(line.path, line.monster, line.number, line.text));
        model.groups.push_back(std::move(rows));
    }
    if (!nowhere.empty()) {
        ResultGroupRows items = group(kGroupFoundNowhere, nowhere.size(), kRed);
        for (const std::string& item : nowhere)
            items.members.push_back({windowText(item), kRed, {}});
        model.groups.push_back(std::move(items));
    }
    addUnread(model, result.leftAlone);
    if (!result.notDropTables.empty()) {
        ResultGroupRows files = group(kGroupNotDropTables, result.notDropTables.size());
        for (const std::string& path : result.notDropTables)
            files.members.push_back({windowText(path), {}, {}});
        model.groups.push_back(std::move(files));
    }
    return model;
}

// An item table problem is already a whole sentence and goes in as it is. Otherwise the summary
// says either that no table was read or which table was used and how many names it has.
ResultModel resultModel(const CheckResult& result) {
    ResultModel model;
    model.title = kCheckResultTitle;
    std::vector<std::string> lines{
        gbkSentence(result.stopped ? kCheckStopped : kCheckDone),
        gbkSentence(kCheckCounts, {count(static_cast<std::size_t>(result.fileDone)), count(result.findings.size())})};
    if (!result.itemTableProblem.empty())
        lines.push_back(result.itemTableProblem);  // the whole sentence, path and reason in it
    else if (result.itemTable.empty())
        lines.push_back(gbkSentence(kCheckNoItemTable));
    else
        lines.push_back(gbkSentence(kItemTableUsed, {result.itemTable, count(result.itemTableNames)}));
    // Without a monster table nothing is said, as a run says nothing without an item table.
    if (!result.monsterTableProblem.empty())
        lines.push_back(result.monsterTableProblem);
    else if (!result.monsterTable.empty())
        lines.push_back(gbkSentence(kMonsterTableUsed, {result.monsterTable, count(result.monsterTableNames)}));
    // The items the check was told about are joined with "|" into one sentence.
    if (!result.knownItems.empty()) {
        std::string known;
        for (const std::string& item : result.knownItems)
            known += (known.empty() ? "" : "|") + item;
        lines.push_back(gbkSentence(kCheckKnownItems, {known}));
    }
    if (!result.leftAlone.empty()) lines.push_back(gbkSentence(kLeftAloneBelow, {count(result.leftAlone.size())}));
    model.summary = joinedLines(lines);

    // The missing items first, one group each, in the order they are first met: one rename or removal mends a
    // group whole.
    const std::vector<std::string> missing = missingItems(result);
    // Findings are gathered per item in the order found. The map's own key order is never used:
    // groups follow missing, whose items all come from these same findings.
    std::map<std::string, std::vector<const Finding*>> byItem;
    for (const Finding& finding : result.findings)
        if (finding.kind == FindingKind::notInItemTable) byItem[finding.item].push_back(&finding);
    for (const std::string& item : missing) {
        const auto& findings = byItem[item];
        ResultGroupRows rows;
        rows.heading = {sentence(kCheckGroupNotInItemTable, {item, count(findings.size())}), {}, {}};
        for (const Finding* finding : findings)
            rows.members.push_back(foundRow(finding->path, finding->monster, finding->line, finding->text));
        model.groups.push_back(std::move(rows));
    }
    // The other kinds follow in this fixed order. A notAMonster finding that names an item gets
    // the near-monster sentence with its path instead of a line row. A kind with no findings adds
    // no group, and its heading is made only after its rows are counted.
    for (const FindingKind kind :
         {FindingKind::badRate, FindingKind::goldWithoutAmount, FindingKind::emptyGroup, FindingKind::brokenGroup,
          FindingKind::unknownLine, FindingKind::notDropTable, FindingKind::notAMonster}) {
        ResultGroupRows rows;
        for (const Finding& finding : result.findings) {
            if (finding.kind != kind) continue;
            if (kind == FindingKind::notAMonster && !finding.item.empty())
                rows.members.push_back({sentence(kCheckNearMonster, {finding.path, finding.item}), {}, {}});
            else
                rows.members.push_back(foundRow(finding.path, finding.monster, finding.line, finding.text));
        }
        if (rows.members.empty()) continue;
        rows.heading = {sentence(checkGroupPattern(kind), {count(rows.members.size())}), {}, {}};
        model.groups.push_back(std::move(rows));
    }
    addUnread(model, result.leftAlone);
    // Removal and rename are offered together, and only when some item is missing.
    model.buttons.previewRemovalShown = model.buttons.renameShown = !missing.empty();
    return model;
}

// Views into the result's strings remove duplicates without copies, and the first sighting fixes
// each item's place.
std::vector<std::string> missingItems(const CheckResult& result) {
    std::vector<std::string> items;
    std::set<std::string_view> seen;
    for (const Finding& finding : result.findings)
        if (finding.kind == FindingKind::notInItemTable && seen.insert(finding.item).second)
            items.push_back(finding.item);
    return items;
}

std::vector<std::u16string> resultLineRows(const CleanedFile& file, bool edit) {
    std::vector<std::u16string> rows;
    rows.reserve(file.lines.size());
    for (const RemovedLine& line : file.lines) {
        const std::string number = std::to_string(line.number);
        if (!edit)
            rows.push_back(sentence(kRemovedLine, {number, line.text}));
        else if (line.text.empty())
            rows.push_back(sentence(kAddedLine, {number, line.after}));
        else
            rows.push_back(sentence(kEditedLine, {number, line.text, line.after}));
    }
    return rows;
}

// The fixed text is already UTF-16; only the folder is converted from GBK, on its own line.
std::u16string recordFolderNotOpened(const JobResult& result) {
    return std::u16string(kRecordFolderNotOpened) + u"\n" + windowText(result.recordFolder);
}

// Neither question pattern takes a value.
std::u16string undoQuestion(bool edit) {
    return sentence(edit ? kUndoEditQuestion : kUndoQuestion, {});
}

// The undo's lines are built as GBK, then joined and converted like a summary.
std::u16string undoSummary(const UndoResult& result) {
    return joinedLines(undoLines(result, nameAsItIs));
}
