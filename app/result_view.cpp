/*
 * Turns a JobResult into the UTF-16 texts of the result window: the summary, the group headings
 * with their counts, and the rows for cleaned files, removed lines and files left alone. Text from
 * the job is GBK and goes through windowText, and counts go through decimal. resultSummary reuses
 * finalMessage and runSummary, keeping only the lines that suit the window.
 */
#include "app/result_view.h"

#include <vector>

#include "clean/summary.h"
#include "sys/codepage.h"

namespace {

// std::to_string gives only ASCII digits, so widening each char to char16_t is exact; 10000
// becomes u"10000".
std::u16string decimal(std::size_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// Splits without copying, so the views point into text and the caller's string must outlive them.
// A trailing newline yields no empty last line, but an empty line in the middle is kept:
// "a\n\nb\n" gives "a", "", "b".
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::u16string windowText(std::string_view gbk) {
    return gbkToUtf16(gbk);
}

std::u16string resultSummary(const JobResult& result) {
    std::vector<std::u16string> lines;
    // finalMessage opens with the line of nothing found, when so, and then "清理完毕。", which a preview
    // cannot say.
    const std::string message = finalMessage(result);
    const std::vector<std::string_view> head = linesOf(message);
    // Counts the lines of finalMessage to keep: one for the nothing-found line when no lines were
    // removed, and one for "清理完毕。" on a real run. A preview that removed 3 lines keeps 0; a real
    // run that removed none keeps 2. The head.size() bound covers a shorter message.
    const std::size_t headLines = (linesRemoved(result) == 0 ? 1 : 0) + (result.dryRun ? 0 : 1);
    for (std::size_t i = 0; i < headLines && i < head.size(); ++i)
        lines.push_back(windowText(head[i]));
    const std::string summary = runSummary(result);
    const std::string undoHint = "--undo " + result.recordName;
    for (std::string_view line : linesOf(summary)) {
        // With a record, the line ending in "--undo" and the record name is dropped, since the
        // window has its own undo button; empty lines are dropped too. With no record name,
        // nothing is skipped for undo.
        if (!result.recordName.empty() && line.ends_with(undoHint)) continue;
        if (!line.empty()) lines.push_back(windowText(line));
    }
    // Last, next to the list it points to.
    if (!result.leftAlone.empty())
        lines.push_back(u"有 " + decimal(result.leftAlone.size()) + u" 个文件未能处理，已保持原样，见下方列表。");
    std::u16string text;
    for (const std::u16string& line : lines)
        text += (text.empty() ? u"" : u"\n") + line;
    return text;
}

std::size_t groupSize(const JobResult& result, ResultGroup group) {
    switch (group) {
        case ResultGroup::cleaned:
            return result.cleaned.size();
        case ResultGroup::leftAlone:
            return result.leftAlone.size();
        case ResultGroup::unmatched:
            return itemsWithoutMatch(result).size();
    }
    // Reached only for a value outside the three enumerators, and gives 0.
    return 0;
}

std::u16string groupText(const JobResult& result, ResultGroup group) {
    std::u16string name;
    switch (group) {
        case ResultGroup::cleaned:
            name = result.dryRun ? u"将删除行的文件" : u"删除了行的文件";
            break;
        case ResultGroup::leftAlone:
            name = u"保持原样的文件";
            break;
        case ResultGroup::unmatched:
            name = u"未匹配任何行的物品";
            break;
    }
    // The count comes from groupSize, so a heading agrees with the rows of its group; one cleaned
    // file reads "删除了行的文件（1 个）".
    return name + u"（" + decimal(groupSize(result, group)) + u" 个）";
}

std::u16string cleanedFileText(const CleanedFile& file, bool dryRun) {
    return windowText(file.path) + (dryRun ? u"（将删除 " : u"（删除 ") + decimal(file.lines.size()) + u" 行）";
}

std::u16string removedLineText(const RemovedLine& line) {
    return u"第 " + decimal(static_cast<std::size_t>(line.number)) + u" 行：" + windowText(line.text);
}

std::u16string leftAloneFileText(const LeftAlone& file) {
    return windowText(file.path) + u"（" + windowText(leftAloneText(file)) + u"）";
}

std::u16string undoQuestion() {
    return u"把本次清理改动过的文件恢复原样？\n清理之后又被改动过的文件保持现状，不会恢复。";
}

std::u16string undoSummary(const UndoResult& result) {
    return windowText(undoMessage(result));
}
