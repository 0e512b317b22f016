/*
 * Turns the kept runs' records into the history window's data: historyRows copies each
 * RunHistoryEntry's manifest into UTF-16 columns and flags, and historyRowOf finds a run's row
 * again by its record name. The other functions each read one run for a dialog. interruptedNotice
 * gives the notice shown at start, and historyUndoQuestion the confirmation before an undo.
 * historyUndoText and historyResult rebuild from the record on disk what the undo or result dialog
 * showed, and give nothing when readRunManifest finds no record. Every text goes through
 * gbkSentence and windowText, so message patterns and values are GBK and the window gets UTF-16.
 */
#include "app/core/history_view.h"

#include "app/core/result_view.h"
#include "clean/messages.h"
#include "clean/run_record.h"
#include "sys/tree.h"

namespace {

// Fills a GBK message pattern with its GBK values and converts the sentence to window text in one
// step.
std::u16string sentence(std::string_view pattern, std::initializer_list<std::string_view> values = {}) {
    return windowText(gbkSentence(pattern, values));
}

}  // namespace

std::vector<HistoryRow> historyRows(const std::vector<RunHistoryEntry>& history) {
    std::vector<HistoryRow> rows;
    rows.reserve(history.size());
    for (const RunHistoryEntry& entry : history) {
        const RunManifest& run = entry.manifest;
        HistoryRow row;
        row.runName = run.name;
        // This folder text is for showing, not opening: the runs folder, the separator, then the
        // run's name, the same path historyUndoText builds for an undo run.
        row.recordFolder = runsFolderText() + kPathSeparator + run.name;
        row.columns[historyTime] = windowText(localRunTime(run));
        row.columns[historyTree] = windowText(run.tree);
        row.columns[historyAction] = windowText(runActionMessage(entry));
        row.columns[historyItems] = windowText(runItemsMessage(run));
        row.columns[historyFiles] = windowText(std::to_string(run.files.size()));
        row.columns[historyLines] = windowText(std::to_string(run.linesRemoved));
        row.columns[historyState] = windowText(runStateMessage(entry));
        // Only a whole undo closes a row; stopped, killed and partly undone runs all stay
        // undoable.
        row.undoable = entry.state != RunState::undone;
        // A non-empty undoOf marks a run that was itself an undo, whose opened view is
        // historyUndoText rather than historyResult.
        row.undo = !run.undoOf.empty();
        row.edit = run.edit.has_value();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::size_t historyRowOf(const std::vector<HistoryRow>& rows, const std::string& runName) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].runName == runName) return i;
    // Returning rows.size() for "not there" lets a caller compare with the size: with 2 rows, an
    // unlisted name gives 2.
    return rows.size();
}

std::u16string interruptedNotice(const RunHistoryEntry& entry) {
    const RunManifest& run = entry.manifest;
    const bool edit = run.edit.has_value();
    // A negative count means the run was killed before it recorded how far it got, so the only
    // number left is the files its record lists: 2 files gives "已改动 2 个文件".
    if (run.filesDone < 0 || run.filesTotal < 0)
        return sentence(edit ? kLastEditCutShort : kLastRunCutShort, {std::to_string(run.files.size())});
    return sentence(edit ? kLastEditInterrupted : kLastRunInterrupted,
                    {std::to_string(run.filesDone), std::to_string(run.filesTotal)});
}

std::u16string historyUndoQuestion(const HistoryRow& row) {
    // The pattern is filled with a \x01 marker rather than the run's name, because the name is
    // built in UTF-16 from two columns while gbkSentence takes GBK values; the marker is then
    // swapped for the name in the UTF-16 text. When the sentence holds no marker it is returned
    // unchanged.
    const std::u16string marked = sentence(row.edit ? kUndoEditRunQuestion : kUndoRunQuestion, {"\x01"});
    const std::size_t at = marked.find(u'\x01');
    const std::u16string run = row.columns[historyTime] + u"  " + row.columns[historyTree];
    return at == std::u16string::npos ? marked : marked.substr(0, at) + run + marked.substr(at + 1);
}

std::optional<std::u16string> historyUndoText(const std::string& runName) {
    const std::optional<RunManifest> run = readRunManifest(runName);
    if (!run) return std::nullopt;
    UndoResult undone;
    undone.ran = true;
    undone.runName = run->undoOf;
    undone.tree = run->tree;
    // Any ending other than "complete" shows the undo as stopped.
    undone.stopped = run->ended != "complete";
    // Every file the record names is listed as restored.
    for (const RecordedFile& file : run->files)
        undone.restored.push_back(file.path);
    undone.recordFolder = runsFolderText() + kPathSeparator + run->name;
    undone.recordName = run->name;
    return undoSummary(undone);
}

std::optional<JobResult> historyResult(const std::string& runName) {
    const std::optional<RunManifest> run = readRunManifest(runName);
    if (!run) return std::nullopt;
    // The removed lines come from the record's removed-lines.txt, so the shown result needs
    // nothing from the tree as it is now.
    return recordedResult(*run, readRemovedLines(runName));
}
