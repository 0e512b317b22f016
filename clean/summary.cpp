#include "clean/summary.h"

#include <algorithm>

#include "text/text_ops.h"

namespace {

constexpr std::string_view kCleaned = "\xC7\xE5\xC0\xED\xCD\xEA\xB1\xCF\xA1\xA3";  // 清理完毕。
constexpr std::string_view kNothingFound =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xD2\xAA\xC9\xBE\xB3\xFD\xB5\xC4\xCE\xEF\xC6\xB7\xA3\xBA";  // 没有找到要删除的物品：
constexpr std::string_view kListSeparator = "\xA1\xA2";                                          // 、
constexpr std::string_view kLeftAloneBefore = "\xD3\xD0 ";                                       // 有
constexpr std::string_view kLeftAloneAfter =
    " \xB8\xF6\xCE\xC4\xBC\xFE\xCE\xB4\xC4\xDC\xB4\xA6\xC0\xED\xA3\xAC\xD2\xD1\xB1\xA3\xB3\xD6\xD4\xAD\xD1\xF9"
    "\xA3\xBA";                                         // 个文件未能处理，已保持原样：
constexpr std::string_view kMore = "\xA1\xAD\xA1\xAD";  // ……
constexpr std::string_view kOpenParen = "\xA3\xA8";     // （
constexpr std::string_view kCloseParen = "\xA3\xA9";    // ）
constexpr std::string_view kDryRun =
    "\xD4\xA4\xC0\xC0\xA3\xBA\xC3\xBB\xD3\xD0\xD0\xB4\xC8\xEB\xC8\xCE\xBA\xCE\xCE\xC4\xBC\xFE\xA1\xA3";  // 预览：没有写入任何文件。
constexpr std::string_view kChecked = "\xB9\xB2\xBC\xEC\xB2\xE9 ";                                       // 共检查
constexpr std::string_view kFilesOfWhich = " \xB8\xF6\xCE\xC4\xBC\xFE\xA3\xAC\xC6\xE4\xD6\xD0 ";  // 个文件，其中
constexpr std::string_view kFilesRemoved = " \xB8\xF6\xCE\xC4\xBC\xFE\xC9\xBE\xB3\xFD\xC1\xCB ";  // 个文件删除了
constexpr std::string_view kFilesWouldRemove = " \xB8\xF6\xCE\xC4\xBC\xFE\xBD\xAB\xC9\xBE\xB3\xFD ";  // 个文件将删除
constexpr std::string_view kLinesEnd = " \xD0\xD0\xA1\xA3";                                           // 行。
constexpr std::string_view kAlso = "\xC1\xED\xD3\xD0 ";                                               // 另有
constexpr std::string_view kReformatted =
    " \xB8\xF6\xCE\xC4\xBC\xFE\xBD\xF6\xB5\xF7\xD5\xFB\xC1\xCB\xBF\xD5\xB8\xF1\xA1\xA2\xBB\xBB\xD0\xD0\xBB\xF2\xB1"
    "\xE0\xC2\xEB\xA1\xA3";  // 个文件仅调整了空格、换行或编码。
constexpr std::string_view kWouldReformat =
    " \xB8\xF6\xCE\xC4\xBC\xFE\xBD\xAB\xBD\xF6\xB5\xF7\xD5\xFB\xBF\xD5\xB8\xF1\xA1\xA2\xBB\xBB\xD0\xD0\xBB\xF2\xB1"
    "\xE0\xC2\xEB\xA1\xA3";  // 个文件将仅调整空格、换行或编码。
constexpr std::string_view kItemRemoved = "\xA3\xBA\xC9\xBE\xB3\xFD ";              // ：删除
constexpr std::string_view kItemWouldRemove = "\xA3\xBA\xBD\xAB\xC9\xBE\xB3\xFD ";  // ：将删除
constexpr std::string_view kLines = " \xD0\xD0";                                    // 行
constexpr std::string_view kWithoutMatch =
    "\xCE\xB4\xC6\xA5\xC5\xE4\xC8\xCE\xBA\xCE\xD0\xD0\xB5\xC4\xCE\xEF\xC6\xB7\xA3\xBA";  // 未匹配任何行的物品：

constexpr std::string_view kRecord = "\xD4\xCB\xD0\xD0\xBC\xC7\xC2\xBC\xA3\xBA";  // 运行记录：
constexpr std::string_view kHowToUndo =
    "\xB3\xB7\xCF\xFA\xB1\xBE\xB4\xCE\xC7\xE5\xC0\xED\xA3\xBAvelmora-clean --undo ";  // 撤销本次清理：velmora-clean
                                                                                      // --undo
constexpr std::string_view kBackupFailed = "\xB1\xB8\xB7\xDD\xCA\xA7\xB0\xDC\xA3\xBA";  // 备份失败：
constexpr std::string_view kNotBackedUp =
    " \xB8\xF6\xCE\xC4\xBC\xFE\xCE\xDE\xB7\xA8\xB1\xB8\xB7\xDD\xA3\xAC\xD2\xD1\xB1\xA3\xB3\xD6\xD4\xAD\xD1\xF9"
    "\xA1\xA3";  // 个文件无法备份，已保持原样。

// How many paths of files left alone the final message names; the listings name them all.
constexpr std::size_t kLeftAloneShown = 5;

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : std::string(kListSeparator)) + item;
    return text;
}

}  // namespace

std::string runSummary(const JobResult& result) {
    const bool dry = result.dryRun;
    std::string text;
    if (dry) text += concatTexts({kDryRun, "\n"});
    text += concatTexts({kChecked, intToText(result.fileDone), kFilesOfWhich,
                         intToText(static_cast<int>(result.cleaned.size())), dry ? kFilesWouldRemove : kFilesRemoved,
                         intToText(linesRemoved(result)), kLinesEnd, "\n"});
    if (result.filesOnlyReformatted > 0)
        text += concatTexts({kAlso, intToText(result.filesOnlyReformatted), dry ? kWouldReformat : kReformatted, "\n"});
    for (std::size_t i = 0; i < result.items.size(); ++i) {
        const int count = i < result.linesRemovedPerItem.size() ? result.linesRemovedPerItem[i] : 0;
        if (count > 0)
            text +=
                concatTexts({result.items[i], dry ? kItemWouldRemove : kItemRemoved, intToText(count), kLines, "\n"});
    }
    const std::vector<std::string> unmatched = itemsWithoutMatch(result);
    if (!unmatched.empty() && linesRemoved(result) > 0) text += concatTexts({kWithoutMatch, joined(unmatched), "\n"});
    const auto notBackedUp = std::count_if(result.leftAlone.begin(), result.leftAlone.end(), [](const LeftAlone& f) {
        return f.reason == LeftAloneReason::backupFailed;
    });
    if (notBackedUp > 0)
        text += concatTexts({kBackupFailed, intToText(static_cast<int>(notBackedUp)), kNotBackedUp, "\n"});
    if (!result.recordFolder.empty())
        text += concatTexts({kRecord, result.recordFolder, "\n", kHowToUndo, result.recordName, "\n"});
    return text;
}

std::string finalMessage(const JobResult& result) {
    std::string text;
    if (linesRemoved(result) == 0) text += concatTexts({kNothingFound, joined(result.items), "\n"});
    text += kCleaned;
    if (!result.leftAlone.empty()) {
        text += concatTexts(
            {"\n", kLeftAloneBefore, intToText(static_cast<int>(result.leftAlone.size())), kLeftAloneAfter});
        for (std::size_t i = 0; i < result.leftAlone.size() && i < kLeftAloneShown; ++i)
            text += concatTexts(
                {"\n", result.leftAlone[i].path, kOpenParen, leftAloneText(result.leftAlone[i]), kCloseParen});
        if (result.leftAlone.size() > kLeftAloneShown) text += concatTexts({"\n", kMore});
    }
    std::string summary = runSummary(result);
    if (!summary.empty() && summary.back() == '\n') summary.pop_back();
    return concatTexts({text, "\n", summary});
}
