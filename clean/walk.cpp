#include "clean/walk.h"

#include <vector>

#include "clean/rewrite.h"
#include "clean/run_record.h"
#include "sys/event_pump.h"
#include "sys/file_services.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kProcessing = "\xD5\xFD\xD4\xDA\xB4\xA6\xC0\xED\xB5\xDA\xA3\xBA";  // 正在处理第：

// ".txt" in any letter case: the server's own platform ignores case (鸡.TXT is a drop table too). Byte-wise
// is exact: "." is never the second byte of a GBK character, so the four bytes are four characters.
bool isDropFileName(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view end = name.substr(name.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    return end[0] == '.' && lower(end[1]) == 't' && lower(end[2]) == 'x' && lower(end[3]) == 't';
}

// Why a folder could not be opened or read, in a few words.
std::string folderDetail(TreeError error) {
    switch (error) {
        case TreeError::accessDenied:
            return "\xC3\xBB\xD3\xD0\xC8\xA8\xCF\xDE";  // 没有权限
        case TreeError::tooManyOpen:
            return "\xB4\xF2\xBF\xAA\xB5\xC4\xCE\xC4\xBC\xFE\xB9\xFD\xB6\xE0";  // 打开的文件过多
        case TreeError::outOfMemory:
            return "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3";  // 内存不足
        case TreeError::notFound:
            return "\xD2\xD1\xB2\xBB\xB4\xE6\xD4\xDA";  // 已不存在
        case TreeError::notDirectory:
            return "\xB2\xBB\xCA\xC7\xC4\xBF\xC2\xBC";  // 不是目录
        default:
            return {};
    }
}

void noteLeftAlone(WalkJob& job, LeftAlone file) {
    if (job.options.observer) job.options.observer->fileLeftAlone(file);
    job.result.leftAlone.push_back(std::move(file));
}

void noteFolderNotEntered(WalkJob& job, std::string path, TreeError error) {
    if (error == TreeError::link) {
        noteLeftAlone(job, {std::move(path), LeftAloneReason::link, {}});
    } else {
        noteLeftAlone(job, {std::move(path), LeftAloneReason::folderNotOpened, folderDetail(error)});
    }
}

// Takes the outcome of one drop file into the result and the run record, and tells the observer.
void noteOutcome(WalkJob& job, const TreeEntry& entry, const std::string& path, DropFileOutcome outcome) {
    JobResult& result = job.result;
    if (outcome.leftAlone) {
        noteLeftAlone(job, {path, outcome.reason, std::move(outcome.detail)});
        return;
    }
    if (outcome.changed && job.record && !job.options.dryRun) {
        std::vector<SystemName> relative = job.folders;
        relative.push_back(entry.systemName);
        job.record->add({std::move(relative), path, outcome.mode, std::move(outcome.oldHash),
                         std::move(outcome.newHash), static_cast<int>(outcome.removed.size())});
    }
    if (!outcome.removed.empty()) {
        for (const RemovedLine& line : outcome.removed)
            ++result.linesRemovedPerItem[static_cast<std::size_t>(line.item)];
        result.cleaned.push_back({path, std::move(outcome.removed)});
        if (job.options.observer) job.options.observer->fileCleaned(result.cleaned.back());
    } else if (outcome.changed) {
        ++result.filesOnlyReformatted;
        if (job.options.observer) job.options.observer->fileReformatted(path);
    }
}

// The drop file `entry` of `folder`: rewritten when it is a regular file, left alone as what it is otherwise.
void processDropFile(const TreeDirectory& folder, const TreeEntry& entry, const std::string& path, WalkJob& job,
                     DropFileBuffers& buffers) {
    switch (entry.kind) {
        case EntryKind::file:
            noteOutcome(
                job, entry, path,
                rewriteDropFile({folder, entry.systemName, job.folders}, job.keys, job.options, job.record, buffers));
            return;
        case EntryKind::directory:
            noteLeftAlone(job, {path, LeftAloneReason::notLoaded, {}});
            return;
        case EntryKind::link:
            noteLeftAlone(job, {path, LeftAloneReason::link, {}});
            return;
        case EntryKind::other:
            noteLeftAlone(job, {path, LeftAloneReason::notRegularFile, {}});
            return;
    }
}

}  // namespace

void walkDirectory(const TreeDirectory& directory, std::string& path, bool countOnly, WalkJob& job) {
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    if (!listDirectory(directory, entries, error)) {
        if (!countOnly) noteFolderNotEntered(job, path.substr(0, path.size() - 1), error);
        return;
    }
    JobResult& result = job.result;
    DropFileBuffers buffers;
    for (const TreeEntry& entry : entries) {
        std::string entryPath = path + entry.name;
        if (isDropFileName(entry.name)) {
            if (countOnly) {
                ++result.fileTotal;
            } else {
                ++result.fileDone;
                processDropFile(directory, entry, entryPath, job, buffers);
                job.window.setStatusText(
                    0, concatTexts({kProcessing, intToText(result.fileDone), " / ", intToText(result.fileTotal)}));
            }
            pumpEvents();
            if (job.window.closeRequested()) {
                result.stopped = true;
                return;
            }
        } else if (entry.kind == EntryKind::directory) {
            const TreeDirectory subdirectory = openSubdirectory(directory, entry.systemName, error);
            if (!subdirectory.isOpen()) {
                if (!countOnly) noteFolderNotEntered(job, std::move(entryPath), error);
                continue;
            }
            job.folders.push_back(entry.systemName);
            walkDirectory(subdirectory, entryPath, countOnly, job);
            job.folders.pop_back();
            if (result.stopped) return;
        } else if (entry.kind == EntryKind::link && !countOnly && linksToDirectory(directory, entry.systemName)) {
            noteLeftAlone(job, {std::move(entryPath), LeftAloneReason::link, {}});
        }
    }
}
