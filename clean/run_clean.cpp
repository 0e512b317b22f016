#include "clean/run_clean.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clean/messages.h"
#include "clean/pipeline.h"
#include "clean/run_record.h"
#include "clean/walk.h"
#include "droptext/item_lookup.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kKeyOpen = "\xA1\xBE";   // 【 in GBK
constexpr std::string_view kKeyClose = "\xA1\xBF";  // 】 in GBK

InputProblem problem(std::string_view pattern, std::string_view name, std::string_view caption = {}) {
    return {gbkSentence(pattern, {name}), gbkSentence(caption)};
}

}  // namespace

JobResult runClean(const CleanRequest& request, JobSink& sink, std::stop_token stop) {
    const JobOptions& options = request.options;
    JobResult result;
    result.dryRun = options.dryRun;
    result.items = request.items;
    const std::string& directory = request.directory;
    // The request's check opened it once; it may have gone since.
    TreeError error = TreeError::none;
    TreeDirectory root = openTreeRoot(request.location, error);
    if (!root.isOpen()) {
        const bool missing = error == TreeError::none || error == TreeError::notFound || error == TreeError::notDirectory;
        result.problem = problem(missing ? kNoDirectory : kCannotOpenDirectory, directory, kCheckResult);
        return result;
    }
    // "【" + item + "】" for every item, one after another: what each line's second field is looked up in.
    std::string keys;
    std::vector<std::size_t> keySizes;
    for (const auto& item : result.items) {
        keys += concatTexts({kKeyOpen, item, kKeyClose});
        keySizes.push_back(kKeyOpen.size() + item.size() + kKeyClose.size());
    }
    // A dry run only looks, so it shares the tree with other looks; a run that writes holds it alone.
    std::string held;
    if (!lockTree(root, !options.dryRun, error, &held)) {
        // The folder found held: this one, or one above it that another run works on.
        result.problem = problem(kTreeBusy, held.empty() ? directory : held);
        return result;
    }

    std::optional<RunRecord> record;
    if (options.keepRecord && !options.dryRun) {
        record.emplace(root, directory, result.items);
        // A record that someone else could have written would turn a later undo against its own user.
        if (!record->refusal().empty()) {
            result.problem = {record->refusal(), {}};
            return result;
        }
    }
    const ItemLookup lookup = buildItemLookup(keys, keySizes);
    result.ran = true;
    result.linesRemovedPerItem.assign(result.items.size(), 0);
    WalkJob job{sink, stop, lookup, options, result, record ? &*record : nullptr};
    job.skipped = recordFolderIdentities();
    // The root lives longer than the walk and its pipeline; the walk's items only borrow it.
    const std::shared_ptr<const TreeDirectory> rootFolder(std::shared_ptr<void>(), &root);
    job.root = rootFolder;
    std::string path = directory;
    walkDirectory(rootFolder, path, true, job);
    if (!result.stopped) {
        sink.counted(result.fileTotal);
        DropFilePipeline pipeline(options.workers > 0 ? options.workers : defaultWorkerCount(), lookup, options,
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
    return result;
}
