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
    if (!outcome.unchangeable.empty()) result.unchangeable.push_back({item.path, std::move(outcome.unchangeable)});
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
void addDropFile(WalkJob& job, const std::shared_ptr<const TreeDirectory>& folder, const FileStamp& identity,
                 const TreeEntry& entry, std::string path) {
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
            item->folderIdentity = identity;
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
    const std::size_t topSize = path.size();
    // One folder being walked: its entries, read at once, and the next one to visit. A stack of them instead of a
    // call per level: a tree of any depth costs memory in proportion to its depth, never the stack.
    // Each folder's identity is taken once, when it is opened, for all its drop files: each save looks for the
    // folder below the root by it. The root needs none.
    struct Level {
        std::shared_ptr<const TreeDirectory> folder;
        FileStamp identity;
        std::vector<TreeEntry> entries;
        std::size_t next = 0;
        std::size_t pathSize = 0;  // of `path` with this folder's separator
    };
    std::vector<Level> levels;
    TreeError error = TreeError::none;
    const auto enter = [&](std::shared_ptr<const TreeDirectory> folder, const FileStamp& identity) {
        Level level{std::move(folder), identity, {}, 0, path.size()};
        if (!listDirectory(*level.folder, level.entries, error)) {
            if (!countOnly) addNote(job, folderNotEntered(path.substr(0, path.size() - 1), error));
            return false;
        }
        levels.push_back(std::move(level));
        return true;
    };
    enter(directory, job.identity);
    JobResult& result = job.result;
    while (!levels.empty() && !result.stopped) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            if (!levels.empty()) job.folders.pop_back();
            continue;
        }
        const TreeEntry& entry = level.entries[level.next++];
        const std::shared_ptr<const TreeDirectory>& folder = level.folder;
        path.resize(level.pathSize);
        if (job.excluded && job.excluded(path + entry.name)) continue;
        // What an entry is decides, not its name: a folder named Boss.txt is walked like any other.
        if (isDropFileName(entry.name) && entry.kind != EntryKind::directory) {
            if (!countOnly) {
                addDropFile(job, folder, level.identity, entry, path + entry.name);
                continue;
            }
            ++result.fileTotal;
            if (job.stop.stop_requested()) result.stopped = true;
        } else if (entry.kind == EntryKind::directory) {
            auto subdirectory = std::make_shared<TreeDirectory>(openSubdirectory(*folder, entry.systemName, error));
            if (!subdirectory->isOpen()) {
                if (!countOnly) addNote(job, folderNotEntered(path + entry.name, error));
                continue;
            }
            // The processing pass keeps it for the saves; the counting pass needs it only to look for skipped ones.
            const FileStamp below = countOnly && job.skipped.empty() ? FileStamp() : directoryIdentity(*subdirectory);
            // The run records inside the tree: rewriting their copies would destroy what an undo needs.
            if (std::find(job.skipped.begin(), job.skipped.end(), below) != job.skipped.end()) continue;
            const SystemName name = entry.systemName;
            path += entry.name;
            path += kPathSeparator;
            job.folders.push_back(name);
            if (!enter(std::move(subdirectory), below)) job.folders.pop_back();
        } else if (entry.kind == EntryKind::link && !countOnly && linksToDirectory(*folder, entry.systemName)) {
            addNote(job, {path + entry.name, LeftAloneReason::link, {}});
        }
    }
    // A stop leaves folders entered: the names that led to them go with them.
    for (std::size_t i = 1; i < levels.size(); ++i)
        job.folders.pop_back();
    path.resize(topSize);
}

void finishWalk(WalkJob& job) {
    while (std::unique_ptr<WalkItem> item = job.pipeline->next(true))
        finishItem(job, *item);
}
