#include "app/core/result_view.h"

#include "clean/messages.h"
#include "clean/summary.h"
#include "sys/codepage.h"

namespace {

std::u16string joinedLines(const std::vector<std::string>& gbkLines) {
    std::u16string text;
    for (const std::string& line : gbkLines)
        text += (text.empty() ? u"" : u"\n") + windowText(line);
    return text;
}

std::u16string sentence(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return windowText(gbkSentence(pattern, values));
}

std::string count(std::size_t n) {
    return std::to_string(n);
}

ResultGroupRows group(std::string_view pattern, std::size_t members, std::optional<DesignColour> colour = {}) {
    ResultGroupRows rows;
    rows.heading = {sentence(pattern, {count(members)}), colour, {}};
    rows.members.reserve(members);
    return rows;
}

}  // namespace

std::u16string windowText(std::string_view gbk) {
    return gbkToUtf16(gbk);
}

ResultModel resultModel(const JobResult& result) {
    const bool dry = result.dryRun;
    ResultModel model;
    model.title = dry ? kPreviewTitle : kResultTitle;

    std::vector<std::string> lines;
    if (std::string line = nothingFoundLine(result, nameAsItIs); !line.empty()) lines.push_back(std::move(line));
    // A preview cleaned nothing.
    lines.push_back(gbkSentence(dry ? kPreviewDone : kCleaned));
    for (std::string& line : summaryLines(result, nameAsItIs))
        lines.push_back(std::move(line));
    if (!result.leftAlone.empty()) lines.push_back(gbkSentence(kLeftAloneBelow, {count(result.leftAlone.size())}));
    model.summary = joinedLines(lines);

    if (!result.cleaned.empty()) {
        ResultGroupRows files = group(dry ? kGroupCleanedDry : kGroupCleaned, result.cleaned.size());
        for (std::size_t i = 0; i < result.cleaned.size(); ++i) {
            const CleanedFile& file = result.cleaned[i];
            files.members.push_back(
                {sentence(dry ? kCleanedFileDry : kCleanedFile, {file.path, count(file.lines.size())}), {}, i});
        }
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
    if (const std::vector<std::string> unmatched = itemsWithoutMatch(result); !unmatched.empty()) {
        ResultGroupRows items = group(kGroupUnmatched, unmatched.size(), kRed);
        for (const std::string& item : unmatched)
            items.members.push_back({windowText(item), kRed, {}});
        model.groups.push_back(std::move(items));
    }
    model.filesOpenAtStart = result.cleaned.size() <= kFilesOpenedAtStart;

    model.buttons.openRecordShown = !dry;
    model.buttons.openRecordEnabled = !result.recordFolder.empty();
    model.buttons.undoShown = !dry;
    model.buttons.undoEnabled = !result.recordName.empty();
    model.buttons.startCleaningShown = dry;
    return model;
}

std::vector<std::u16string> resultLineRows(const CleanedFile& file) {
    std::vector<std::u16string> rows;
    rows.reserve(file.lines.size());
    for (const RemovedLine& line : file.lines)
        rows.push_back(sentence(kRemovedLine, {std::to_string(line.number), line.text}));
    return rows;
}

std::u16string recordFolderNotOpened(const JobResult& result) {
    return std::u16string(kRecordFolderNotOpened) + u"\n" + windowText(result.recordFolder);
}

std::u16string undoQuestion() {
    return sentence(kUndoQuestion, {});
}

std::u16string undoSummary(const UndoResult& result) {
    return joinedLines(undoLines(result, nameAsItIs));
}
