#include "clean/summary.h"

#include <algorithm>

#include "clean/messages.h"

namespace {

// How many files left alone the end of a run names; the listings name them all.
constexpr std::size_t kLeftAloneShown = 5;

std::string number(std::size_t n) {
    return std::to_string(n);
}

std::string joined(const std::vector<std::string>& items, const ShowName& shown) {
    const std::string separator = gbkSentence(kListSeparator);
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + shown(item);
    return text;
}

}  // namespace

std::string nameAsItIs(std::string_view gbk) {
    return std::string(gbk);
}

std::string nothingFoundLine(const JobResult& result, const ShowName& shown) {
    if (linesRemoved(result) > 0) return {};
    return gbkSentence(kNothingFound, {joined(result.items, shown)});
}

std::vector<std::string> summaryLines(const JobResult& result, const ShowName& shown) {
    const bool dry = result.dryRun;
    const std::string removed = std::to_string(linesRemoved(result));
    std::vector<std::string> lines;
    if (dry) lines.push_back(gbkSentence(kDryRun));
    lines.push_back(gbkSentence(result.keepFormat ? kModeKeepFormat : kModeNormalize));
    lines.push_back(gbkSentence(dry ? kCheckedDry : kChecked,
                                {std::to_string(result.fileDone), number(result.cleaned.size()), removed}));
    if (result.filesOnlyReformatted > 0)
        lines.push_back(
            gbkSentence(dry ? kReformattedDry : kReformatted, {std::to_string(result.filesOnlyReformatted)}));
    for (std::size_t i = 0; i < result.items.size(); ++i) {
        const int count = i < result.linesRemovedPerItem.size() ? result.linesRemovedPerItem[i] : 0;
        if (count > 0)
            lines.push_back(
                gbkSentence(dry ? kItemRemovedDry : kItemRemoved, {shown(result.items[i]), std::to_string(count)}));
    }
    const std::vector<std::string> unmatched = itemsWithoutMatch(result);
    if (!unmatched.empty() && linesRemoved(result) > 0)
        lines.push_back(gbkSentence(kWithoutMatch, {joined(unmatched, shown)}));
    if (!result.itemTableProblem.empty()) {
        lines.push_back(shown(result.itemTableProblem));
    } else if (!result.itemTable.empty()) {
        lines.push_back(gbkSentence(kItemTableUsed, {shown(result.itemTable), number(result.itemTableNames)}));
    }
    if (!result.itemsNotInItemTable.empty())
        lines.push_back(gbkSentence(kItemsNotInItemTable, {joined(result.itemsNotInItemTable, shown)}));
    if (!result.emptiedGroups.empty()) {
        lines.push_back(
            gbkSentence(dry ? kEmptiedGroupCountDry : kEmptiedGroupCount, {number(result.emptiedGroups.size())}));
        for (std::size_t i = 0; i < result.emptiedGroups.size() && i < kLeftAloneShown; ++i)
            lines.push_back(gbkSentence(
                kEmptiedGroup, {shown(result.emptiedGroups[i].path), std::to_string(result.emptiedGroups[i].line)}));
        if (result.emptiedGroups.size() > kLeftAloneShown) lines.push_back(gbkSentence(kMoreLeftAlone));
    }
    const auto notBackedUp = std::count_if(result.leftAlone.begin(), result.leftAlone.end(), [](const LeftAlone& f) {
        return f.reason == LeftAloneReason::backupFailed;
    });
    if (notBackedUp > 0) lines.push_back(gbkSentence(kNotBackedUp, {number(static_cast<std::size_t>(notBackedUp))}));
    if (!result.recordFolder.empty()) lines.push_back(gbkSentence(kRecord, {result.recordFolder}));
    return lines;
}

std::vector<std::string> endLines(const JobResult& result, const ShowName& shown) {
    std::vector<std::string> lines;
    if (std::string line = nothingFoundLine(result, shown); !line.empty()) lines.push_back(std::move(line));
    lines.push_back(gbkSentence(result.dryRun ? kPreviewDone : kCleaned));
    if (!result.leftAlone.empty()) {
        lines.push_back(gbkSentence(kLeftAloneCount, {number(result.leftAlone.size())}));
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
    for (std::string& line : summaryLines(result, shown))
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> undoLines(const UndoResult& result, const ShowName& shown) {
    if (!result.ran) return {shown(result.refusal)};
    std::vector<std::string> lines = {gbkSentence(kUndone), gbkSentence(kRestored, {number(result.restored.size())})};
    if (!result.leftAlone.empty()) {
        lines.push_back(gbkSentence(kNotRestored, {number(result.leftAlone.size())}));
        for (const LeftAlone& file : result.leftAlone)
            lines.push_back(gbkSentence(kFileWithReason, {shown(file.path), leftAloneText(file)}));
    }
    if (!result.recordFolder.empty()) lines.push_back(gbkSentence(kRecord, {result.recordFolder}));
    return lines;
}
