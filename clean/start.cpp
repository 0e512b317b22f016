#include "clean/start.h"

#include <cassert>
#include <string>
#include <vector>

#include "clean/item_lookup.h"
#include "clean/job_state.h"
#include "clean/walk.h"
#include "sys/file_services.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kAskDirectory =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xB9\xD6\xCE\xEF\xC4\xBF\xC2\xBC";                                // 请输入怪物目录
constexpr std::string_view kNoDirectory = "\xC4\xBF\xC2\xBC\xB2\xBB\xB4\xE6\xD4\xDA\xA3\xBA";  // 目录不存在：
constexpr std::string_view kCheckResult = "\xBC\xEC\xB2\xE2\xBD\xE1\xB9\xFB";                  // 检测结果
constexpr std::string_view kNoItems =
    "\xC3\xBB\xD3\xD0\xD2\xAA\xC9\xBE\xB3\xFD\xB5\xC4\xCE\xEF\xC6\xB7\xA1\xA3";     // 没有要删除的物品。
constexpr std::string_view kFinished = "\xB4\xA6\xC0\xED\xCD\xEA\xB3\xC9\xA3\xBA";  // 处理完成：
constexpr std::string_view kCleaned = "\xC7\xE5\xC0\xED\xCD\xEA\xB1\xCF\xA1\xA3";   // 清理完毕。
constexpr std::string_view kLeftAloneBefore = "\xD3\xD0 ";                          // 有
constexpr std::string_view kLeftAloneAfter =
    " \xB8\xF6\xCE\xC4\xBC\xFE\xCE\xB4\xC4\xDC\xB4\xA6\xC0\xED\xA3\xAC\xD2\xD1\xB1\xA3\xB3\xD6\xD4\xAD\xD1\xF9"
    "\xA3\xBA";                                         // 个文件未能处理，已保持原样：
constexpr std::string_view kMore = "\xA1\xAD\xA1\xAD";  // ……
constexpr std::string_view kKeyOpen = "\xA1\xBE";       // 【
constexpr std::string_view kKeyClose = "\xA1\xBF";      // 】
constexpr std::string_view kNoCaption = "";

// "清理完毕。", and when files were left as they were, how many and the first of them, one a line.
std::string finalMessage(const WalkJob& job) {
    std::string text(kCleaned);
    if (job.leftAloneCount == 0) return text;
    text += concatTexts({"\n", kLeftAloneBefore, intToText(job.leftAloneCount), kLeftAloneAfter});
    for (const auto& path : job.leftAlonePaths)
        text += concatTexts({"\n", path});
    if (job.leftAloneCount > static_cast<std::int32_t>(job.leftAlonePaths.size())) text += concatTexts({"\n", kMore});
    return text;
}

}  // namespace

void onStartClicked(WindowOps& window, const JobOptions& options) {
    assert(itemKeys && "createItemKeys runs at start-up");
    std::string directory = trimSpaces(window.editBoxText(Control::编辑框1));
    if (directory.empty()) {
        window.messageBox(kAskDirectory, kNoCaption);
        return;
    }
    if (directory.back() == kPathSeparator) directory.pop_back();
    if (!fileExists(directory)) {
        window.messageBox(concatTexts({kNoDirectory, directory}), kCheckResult);
        return;
    }

    const std::vector<std::string> members = splitAt(window.editBoxText(Control::编辑框2), "|");
    if (members.empty()) {
        window.messageBox(kNoItems, kNoCaption);
        return;
    }
    itemKeys->setText("");
    int accepted = 0;
    for (const auto& member : members) {
        // The key keeps the member as typed; only the test for a blank member trims.
        if (trimSpaces(member).empty()) continue;
        itemKeys->append(concatTexts({kKeyOpen, member, kKeyClose}));
        ++accepted;
    }
    if (accepted == 0) {
        window.messageBox(kNoItems, kNoCaption);
        return;
    }

    const ItemLookup keys = buildItemLookup(itemKeys->bytes());
    WalkJob job{window, keys, options, 0, {}, false};
    fileTotal = 0;
    fileDone = 0;
    window.setDisabled(Control::按钮1, true);
    walkDirectory(directory, true, job);
    if (!job.stopped) walkDirectory(directory, false, job);
    // A window that asked to close is on its way out: touch it no more.
    if (job.stopped) return;
    window.setStatusText(0, concatTexts({kFinished, intToText(fileDone), " / ", intToText(fileTotal)}));
    window.setDisabled(Control::按钮1, false);
    window.messageBox(finalMessage(job), kNoCaption);
}

std::string_view leftAloneReasonText(LeftAloneReason reason) {
    switch (reason) {
        case LeftAloneReason::notLoaded:
            return "\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1";  // 无法读取
        case LeftAloneReason::holdsNul:
            return "\xBA\xAC\xD3\xD0\xBF\xD5\xD7\xD6\xBD\xDA";  // 含有空字节
        case LeftAloneReason::badUtf16:
            return "UTF-16 \xB1\xE0\xC2\xEB\xD3\xD0\xCE\xF3";  // UTF-16 编码有误
        case LeftAloneReason::badUtf8:
            return "UTF-8 \xB1\xE0\xC2\xEB\xD3\xD0\xCE\xF3";  // UTF-8 编码有误
        case LeftAloneReason::readOnly:
            return "\xCE\xC4\xBC\xFE\xD6\xBB\xB6\xC1";  // 文件只读
        case LeftAloneReason::saveFailed:
            return "\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6";  // 无法保存
    }
    return "";
}
