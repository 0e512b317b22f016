/*
 * Formats run and undo results for the terminal. Every GBK name or line first goes through escaped
 * and then gbkToUtf8, so control bytes appear as visible escapes. Single-line builders cover
 * left-alone, changed, re-formatted and non-drop files. runEndText joins the status, the stop or
 * end lines and the undo hint, each ended by a line break.
 */
#include "cli/text_report.h"

#include <vector>

#include "clean/messages.h"
#include "clean/summary.h"
#include "cli/language.h"
#include "sys/codepage.h"
#include "text/text_ops.h"

namespace {

std::string terminalLines(const std::vector<std::string>& gbkLines) {
    std::string text;
    for (const std::string& line : gbkLines)
        text += gbkToUtf8(line) + '\n';
    return text;
}

}  // namespace

std::string escaped(std::string_view gbk) {
    std::string out;
    for (const char c : gbk) {
        const auto b = static_cast<unsigned char>(c);
        // Every byte from 0x20 up except DEL passes, which keeps GBK's lead and trail bytes whole.
        if ((b >= 0x20 && b != 0x7F) || c == '\t') {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            // Any other control byte, DEL included, becomes \x with its hex digits: 1B becomes
            // "\x1b".
            out += "\\x" + hexOf(std::string_view(&c, 1));
        }
    }
    return out;
}

std::string shownName(std::string_view gbk) {
    return gbkToUtf8(escaped(gbk));
}

std::string leftAloneLine(const LeftAlone& file) {
    return "! " + shownName(file.path) + " (" + gbkToUtf8(leftAloneText(file)) + ")";
}

std::string cleanedFileLines(const CleanedFile& file) {
    std::string text = shownName(file.path) + '\n';
    for (const RemovedLine& line : file.lines) {
        const std::string number = std::to_string(line.number) + ": ";
        // An empty after marks a removed line and an empty text an added one; a line with both
        // empty shows as removed.
        if (line.after.empty()) {
            text += "- " + number + shownName(line.text) + '\n';
        } else if (line.text.empty()) {
            text += "+ " + number + shownName(line.after) + '\n';
        } else {
            text += "~ " + number + shownName(line.text) + " \u2192 " + shownName(line.after) + '\n';
        }
    }
    return text;
}

std::string reformattedLine(std::string_view path) {
    return shownName(path) + std::string(inLanguage(messageLanguage(), " (仅调整格式)", " (re-formatted only)"));
}

std::string notDropTableLine(std::string_view path) {
    return shownName(path) + " (" + gbkToUtf8(gbkSentence(kNotDropTable)) + ")";
}

std::string runEndText(const JobResult& result, std::string_view status) {
    std::vector<std::string> lines;
    if (!status.empty()) lines.emplace_back(status);
    if (result.stopped) {
        lines.push_back(stoppedLine(result));
        // The escaping function is passed on, so the summary's names are escaped as these lines
        // are.
        for (std::string& line : summaryLines(result, escaped))
            lines.push_back(std::move(line));
    } else {
        for (std::string& line : endLines(result, escaped))
            lines.push_back(std::move(line));
    }
    // The undo hint appears only when the run kept a record folder.
    if (!result.recordFolder.empty()) lines.push_back(gbkSentence(kHowToUndo, {result.recordName}));
    return terminalLines(lines);
}

std::string undoText(const UndoResult& result) {
    return terminalLines(undoLines(result, escaped));
}
