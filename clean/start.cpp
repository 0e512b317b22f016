#include "clean/start.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clean/item_lookup.h"
#include "clean/job_state.h"
#include "clean/pipeline.h"
#include "clean/run_record.h"
#include "clean/summary.h"
#include "clean/walk.h"
#include "sys/file_services.h"
#include "sys/tree.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kAskDirectory =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xB9\xD6\xCE\xEF\xC4\xBF\xC2\xBC";                                // 请输入怪物目录
constexpr std::string_view kNoDirectory = "\xC4\xBF\xC2\xBC\xB2\xBB\xB4\xE6\xD4\xDA\xA3\xBA";  // 目录不存在：
constexpr std::string_view kCannotOpen = "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xC4\xBF\xC2\xBC\xA3\xBA";  // 无法打开目录：
constexpr std::string_view kCheckResult = "\xBC\xEC\xB2\xE2\xBD\xE1\xB9\xFB";                         // 检测结果
constexpr std::string_view kNoItems =
    "\xC3\xBB\xD3\xD0\xD2\xAA\xC9\xBE\xB3\xFD\xB5\xC4\xCE\xEF\xC6\xB7\xA1\xA3";  // 没有要删除的物品。
constexpr std::string_view kItemNotGbk =
    "\xCE\xEF\xC6\xB7\xD6\xD0\xD3\xD0 GBK \xCE\xDE\xB7\xA8\xB1\xED\xCA\xBE\xB5\xC4\xD7\xD6\xB7\xFB\xA3\xBA";  // 物品中有
                                                                                                              // GBK
                                                                                                              // 无法表示的字符：
constexpr std::string_view kBusy =
    "\xC1\xED\xD2\xBB\xB4\xCE\xC7\xE5\xC0\xED\xD5\xFD\xD4\xDA\xB4\xA6\xC0\xED\xD5\xE2\xB8\xF6\xC4\xBF\xC2\xBC\xA3"
    "\xAC\xC7\xEB\xB5\xC8\xCB\xFC\xBD\xE1\xCA\xF8\xBA\xF3\xD4\xD9\xCA\xD4\xA3\xBA";  // 另一次清理正在处理这个目录，请等它结束后再试：
constexpr std::string_view kFinished = "\xB4\xA6\xC0\xED\xCD\xEA\xB3\xC9\xA3\xBA";  // 处理完成：
constexpr std::string_view kKeyOpen = "\xA1\xBE";                                   // 【
constexpr std::string_view kKeyClose = "\xA1\xBF";                                  // 】
constexpr std::string_view kFullWidthBar = "\xA3\xFC";                              // ｜
constexpr char kLostCharacter = '\xFF';  // what a front end puts for a typed character GBK cannot hold
constexpr std::string_view kNoCaption = "";

// The directory text as typed, trimmed, without the quotes that Explorer's "copy as path" adds around it,
// and without one final separator that is a character of its own (but for a drive's root, "D:\").
// "D:\": a drive's root keeps its separator, since "D:" alone names drive D's current folder instead.
bool isDriveRoot(std::string_view text) {
    return text.size() == 3 && text[1] == ':' && endsWithCharacter(text, kPathSeparator);
}

std::string directoryText(std::string_view typed) {
    std::string text = trimSpaces(typed);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = trimSpaces(text.substr(1, text.size() - 2));
    if (endsWithCharacter(text, kPathSeparator) && !isDriveRoot(text)) text.pop_back();
    return text;
}

// The members of the item box, split at "|" and at the full-width "｜" a Chinese input method types.
std::vector<std::string> itemMembers(std::string_view typed) {
    std::vector<std::string> members;
    for (const std::string& part : splitAt(typed, "|"))
        for (std::string& member : splitAt(part, kFullWidthBar))
            members.push_back(std::move(member));
    // splitAt gives no member for "": "a|" stays {"a"}, "|" stays {""}.
    if (members.empty() && !splitAt(typed, "|").empty()) members.emplace_back();
    return members;
}

}  // namespace

JobResult onStartClicked(WindowOps& window, const JobOptions& options) {
    assert(itemKeys && "createItemKeys runs at start-up");
    JobResult result;
    result.dryRun = options.dryRun;
    const std::string directory = directoryText(window.editBoxText(Control::编辑框1));
    if (directory.empty()) {
        window.messageBox(kAskDirectory, kNoCaption);
        return result;
    }
    TreeError error = TreeError::none;
    // Only one final separator goes: "a//" stays "a/", which names no folder as it stands.
    TreeDirectory root = endsWithCharacter(directory, kPathSeparator) && !isDriveRoot(directory)
                             ? TreeDirectory()
                             : openTreeRoot(directory, error);
    if (!root.isOpen() && error == TreeError::none) error = TreeError::notFound;
    if (!root.isOpen()) {
        const bool missing = error == TreeError::notFound || error == TreeError::notDirectory;
        window.messageBox(concatTexts({missing ? kNoDirectory : kCannotOpen, directory}), kCheckResult);
        return result;
    }

    const std::vector<std::string> members = itemMembers(window.editBoxText(Control::编辑框2));
    if (members.empty()) {
        window.messageBox(kNoItems, kNoCaption);
        return result;
    }
    for (const auto& member : members) {
        // A field never holds a space, so the blanks typed around an item go.
        std::string item = trimSpaces(member);
        if (item.empty()) continue;
        if (item.find(kLostCharacter) != std::string::npos) {
            window.messageBox(concatTexts({kItemNotGbk, item}), kNoCaption);
            return result;
        }
        if (std::find(result.items.begin(), result.items.end(), item) == result.items.end())
            result.items.push_back(std::move(item));
    }
    itemKeys->setText("");
    if (result.items.empty()) {
        window.messageBox(kNoItems, kNoCaption);
        return result;
    }
    std::vector<std::size_t> keySizes;
    for (const auto& item : result.items) {
        itemKeys->append(concatTexts({kKeyOpen, item, kKeyClose}));
        keySizes.push_back(kKeyOpen.size() + item.size() + kKeyClose.size());
    }
    // A dry run only looks, so it shares the tree with other looks; a run that writes holds it alone.
    std::string held;
    if (!lockTree(root, !options.dryRun, error, &held)) {
        // The folder found held: this one, or one above it that another run works on.
        window.messageBox(concatTexts({kBusy, held.empty() ? directory : held}), kNoCaption);
        return result;
    }

    std::optional<RunRecord> record;
    if (options.keepRecord && !options.dryRun) {
        record.emplace(root, directory, result.items);
        // A record that someone else could have written would turn a later undo against its own user.
        if (!record->refusal().empty()) {
            window.messageBox(record->refusal(), kNoCaption);
            return result;
        }
    }
    const ItemLookup keys = buildItemLookup(itemKeys->bytes(), keySizes);
    result.ran = true;
    result.linesRemovedPerItem.assign(result.items.size(), 0);
    WalkJob job{window, keys, options, result, record ? &*record : nullptr};
    job.skipped = recordFolderIdentities();
    window.setDisabled(Control::按钮1, true);
    // The root lives longer than the walk and its pipeline; the walk's items only borrow it.
    const std::shared_ptr<const TreeDirectory> rootFolder(std::shared_ptr<void>(), &root);
    job.root = rootFolder;
    std::string path = directory;
    walkDirectory(rootFolder, path, true, job);
    if (!result.stopped) {
        DropFilePipeline pipeline(options.workers > 0 ? options.workers : defaultWorkerCount(), keys, options,
                                  job.record);
        job.pipeline = &pipeline;
        path = directory;
        walkDirectory(rootFolder, path, false, job);
        finishWalk(job);
        job.pipeline = nullptr;
    }
    if (record) {
        result.recordFolder = record->finish(result);
        if (!result.recordFolder.empty()) {
            result.recordName = record->name();
            pruneRunRecords(options.keepRuns, record->name());
        }
    }
    // A window that asked to close is on its way out: touch it no more.
    if (result.stopped) return result;
    window.setStatusText(0, concatTexts({kFinished, intToText(result.fileDone), " / ", intToText(result.fileTotal)}));
    window.setDisabled(Control::按钮1, false);
    if (options.showFinalMessage) window.messageBox(finalMessage(result), kNoCaption);
    return result;
}
