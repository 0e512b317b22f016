#include "clean/walk.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "clean/pipeline.h"
#include "clean/read_walk.h"
#include "clean/rewrite.h"
#include "clean/run_record.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

void noteLeftAlone(WalkJob& job, LeftAlone file) {
    job.sink.fileLeftAlone(file);
    job.result.leftAlone.push_back(std::move(file));
}

// Takes the outcome of one drop file into the result and the run record, and tells the observer.
void noteOutcome(WalkJob& job, WalkItem& item) {
    JobResult& result = job.result;
    DropFileOutcome& outcome = item.outcome;
    if (outcome.leftAlone) {
        noteLeftAlone(job, {item.path, outcome.reason, std::move(outcome.detail)});
        return;
    }
    if (outcome.alreadyDrops) result.alreadyDropping.push_back(item.path);
    if (outcome.notDropTable) {
        result.notDropTables.push_back(item.path);
        job.sink.fileNotDropTable(item.path);
    } else if (!outcome.removed.empty()) {
        for (const RemovedLine& line : outcome.removed)
            ++result.linesRemovedPerItem[static_cast<std::size_t>(line.item)];
        for (const int line : outcome.emptiedGroups)
            result.emptiedGroups.push_back({item.path, line});
        result.cleaned.push_back({item.path, std::move(outcome.removed)});
        job.sink.fileCleaned(result.cleaned.back());
    } else if (outcome.changed) {
        ++result.filesOnlyReformatted;
        job.sink.fileReformatted(item.path);
    }
}

// Takes one item back from the pipeline: a drop file counts and is told with the progress until a stop is
// asked; then the rest is only taken into the result, and no file starts any more.
void finishItem(WalkJob& job, WalkItem& item) {
    JobResult& result = job.result;
    if (!item.dropFile) {
        noteLeftAlone(job, std::move(*item.note));
        return;
    }
    ++result.fileDone;
    noteOutcome(job, item);
    if (result.stopped) return;
    job.sink.progress(result.fileDone, result.fileTotal);
    if (job.stop.stop_requested()) {
        result.stopped = true;
        job.pipeline->dropWaiting();
    }
}

// Takes back what the pipeline has done, waiting while too many files are in progress.
void takeBack(WalkJob& job) {
    while (std::unique_ptr<WalkItem> item = job.pipeline->next(job.pipeline->full()))
        finishItem(job, *item);
}

void addNote(WalkJob& job, LeftAlone note) {
    auto item = std::make_unique<WalkItem>();
    item->dropFile = false;
    item->note = std::move(note);
    job.pipeline->add(std::move(item));
    takeBack(job);
}

// The drop file `entry` (anything named like one but a folder): handed to the pipeline to be rewritten when
// it is a regular file, judged at once as what it is otherwise.
void addDropFile(WalkJob& job, const std::shared_ptr<const TreeDirectory>& folder, const TreeEntry& entry,
                 std::string path) {
    auto item = std::make_unique<WalkItem>();
    item->path = std::move(path);
    const auto judged = [&](LeftAloneReason reason) {
        item->outcome.leftAlone = true;
        item->outcome.reason = reason;
    };
    switch (entry.kind) {
        case EntryKind::file:
            item->folder = folder;
            item->name = entry.systemName;
            item->folders = job.folders;
            item->root = job.root;
            break;
        case EntryKind::link:
            judged(LeftAloneReason::link);
            break;
        case EntryKind::directory:  // never: the walk enters a folder, whatever its name
        case EntryKind::other:
            judged(LeftAloneReason::notRegularFile);
            break;
    }
    job.pipeline->add(std::move(item));
    takeBack(job);
}

}  // namespace

// Byte-wise is exact: "." is never the second byte of a GBK character, so the four bytes are four characters.
bool isDropFileName(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view end = name.substr(name.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    return end[0] == '.' && lower(end[1]) == 't' && lower(end[2]) == 'x' && lower(end[3]) == 't';
}

void walkDirectory(const std::shared_ptr<const TreeDirectory>& directory, std::string& path, bool countOnly,
                   WalkJob& job) {
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    if (!listDirectory(*directory, entries, error)) {
        if (!countOnly) addNote(job, folderNotEntered(path.substr(0, path.size() - 1), error));
        return;
    }
    JobResult& result = job.result;
    for (const TreeEntry& entry : entries) {
        if (result.stopped) return;
        std::string entryPath = path + entry.name;
        if (job.excluded && job.excluded(entryPath)) continue;
        // What an entry is decides, not its name: a folder named Boss.txt is walked like any other.
        if (isDropFileName(entry.name) && entry.kind != EntryKind::directory) {
            if (!countOnly) {
                addDropFile(job, directory, entry, std::move(entryPath));
                continue;
            }
            ++result.fileTotal;
            if (job.stop.stop_requested()) result.stopped = true;
        } else if (entry.kind == EntryKind::directory) {
            auto subdirectory = std::make_shared<TreeDirectory>(openSubdirectory(*directory, entry.systemName, error));
            if (!subdirectory->isOpen()) {
                if (!countOnly) addNote(job, folderNotEntered(std::move(entryPath), error));
                continue;
            }
            // The run records inside the tree: rewriting their copies would destroy what an undo needs.
            if (!job.skipped.empty() && std::find(job.skipped.begin(), job.skipped.end(),
                                                  directoryIdentity(*subdirectory)) != job.skipped.end())
                continue;
            job.folders.push_back(entry.systemName);
            walkDirectory(subdirectory, entryPath, countOnly, job);
            job.folders.pop_back();
        } else if (entry.kind == EntryKind::link && !countOnly && linksToDirectory(*directory, entry.systemName)) {
            addNote(job, {std::move(entryPath), LeftAloneReason::link, {}});
        }
    }
}

void finishWalk(WalkJob& job) {
    while (std::unique_ptr<WalkItem> item = job.pipeline->next(true))
        finishItem(job, *item);
}
