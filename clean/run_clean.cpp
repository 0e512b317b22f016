#include "clean/run_clean.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clean/item_table.h"
#include "clean/messages.h"
#include "clean/pipeline.h"
#include "clean/run_record.h"
#include "clean/suggest.h"
#include "clean/tree_items.h"
#include "clean/walk.h"
#include "droptext/item_lookup.h"
#include "itemdb/server_setup.h"
#include "sys/tree.h"

namespace {

// Names the items that neither the tree nor the items table knows; a table that cannot be read is a warning.
// The server's gold is known by name (goldName), never listed. Gives the table's names, or none.
std::vector<std::string> checkAgainstItemTable(const std::string& path, const std::string& goldName,
                                               JobResult& result) {
    result.itemTable = path;
    auto names = loadItemTable(path);
    if (auto* problem = std::get_if<std::string>(&names)) {
        result.itemTableProblem = std::move(*problem);
        return {};
    }
    std::vector<std::string>& known = std::get<std::vector<std::string>>(names);
    result.itemTableNames = known.size();
    const ItemLookup table = lookupOfItems(known);
    const auto listed = [&](std::string_view item) { return isGoldName(item, goldName) || isListedItem(table, item); };
    // What a rename or an add brings in is known before the walk; an add's item is checked only here.
    const bool adds = result.edit && result.edit->kind == EditKind::add;
    if (result.edit && result.edit->kind != EditKind::rate) {
        const std::string& brought = adds ? result.edit->addedItem : result.edit->newItem;
        if (!listed(brought)) result.newItemNotInItemTable = brought;
    }
    // Only a tree seen whole tells which items no drop line names.
    if (result.stopped || adds) return std::move(known);
    for (std::size_t i = 0; i < result.items.size(); ++i)
        if (result.linesRemovedPerItem[i] == 0 && !listed(result.items[i]))
            result.itemsNotInItemTable.push_back(result.items[i]);
    return std::move(known);
}

// The names near each item that no drop line named, from the tree as it is now and the table's `tableNames`.
void suggestForUnmatched(const CleanRequest& request, const std::vector<std::string>& tableNames, JobResult& result,
                         std::stop_token stop) {
    if (result.stopped || (result.edit && result.edit->kind == EditKind::add)) return;
    const std::vector<std::string> unmatched = itemsWithoutMatch(result);
    // Most runs find every item: the tree is read again only for a likely typo.
    if (unmatched.empty()) return;
    result.suggestions = suggestNames(unmatched, itemsOfTree(request.location, stop, request.exclude), tableNames);
}

}  // namespace

JobResult runClean(const CleanRequest& request, JobSink& sink, std::stop_token stop) {
    const JobOptions& options = request.options;
    JobResult result;
    result.dryRun = options.dryRun;
    result.keepFormat = options.keepFormat;
    result.edit = options.edit;
    result.items = request.items;
    const std::string& directory = request.directory;
    // The request's check opened it once; it may have gone since.
    TreeError error = TreeError::none;
    TreeDirectory root = openTreeRoot(request.location, error);
    if (!root.isOpen()) {
        result.problem = directoryProblem(request.location, error);
        return result;
    }
    // A dry run only looks, so it shares the tree with other looks; a run that writes holds it alone.
    std::string held;
    if (!lockTree(root, !options.dryRun, error, &held)) {
        // The folder found held: this one, or one above it that another run works on.
        result.problem = inputProblem(kTreeBusy, held.empty() ? directory : held);
        return result;
    }

    std::optional<RunRecord> record;
    if (options.keepRecord && !options.dryRun) {
        record.emplace(root, directory, result.items, std::string(), options.edit);
        // A record that someone else could have written would turn a later undo against its own user.
        if (!record->refusal().empty()) {
            result.problem = {record->refusal(), {}};
            return result;
        }
    }
    const ItemLookup lookup = lookupOfItems(result.items);
    result.ran = true;
    result.linesRemovedPerItem.assign(result.items.size(), 0);
    WalkJob job{sink, stop, lookup, options, result, record ? &*record : nullptr};
    job.skipped = recordFolderIdentities();
    job.excluded = excludeFilter(request.exclude, directory, &result.excluded);
    // The root lives longer than the walk and its pipeline; the walk's items only borrow it.
    const std::shared_ptr<const TreeDirectory> rootFolder(std::shared_ptr<void>(), &root);
    job.root = rootFolder;
    std::string path = directory;
    walkDirectory(rootFolder, path, true, job);
    if (!result.stopped) {
        sink.counted(result.fileTotal);
        if (record) record->counted(result.fileTotal);
        DropFilePipeline pipeline(options.workers > 0 ? options.workers : defaultWorkerCount(), lookup, options,
                                  job.record);
        job.pipeline = &pipeline;
        path = directory;
        walkDirectory(rootFolder, path, false, job);
        finishWalk(job);
        job.pipeline = nullptr;
    }
    std::vector<std::string> tableNames;
    if (!request.itemTable.empty())
        tableNames = checkAgainstItemTable(request.itemTable, request.goldName, result);
    else
        result.itemTableProblem = request.itemTableRefused;
    suggestForUnmatched(request, tableNames, result, stop);
    if (record) {
        result.recordFolder = record->finish(result);
        if (!result.recordFolder.empty()) {
            result.recordName = record->name();
            pruneRunRecords(options.keepRuns, record->name());
        }
    }
    return result;
}
