#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "clean/exclusion.h"
#include "clean/job.h"
#include "droptext/item_lookup.h"
#include "sys/tree.h"

class DropFilePipeline;
class RunRecord;

// One job as the walk sees it: the sink that hears of each file, the stop asked for between files, the
// prepared keys, the options, the result it fills in, the run record that keeps what is replaced (or none),
// and the pipeline that rewrites the drop files.
struct WalkJob {
    JobSink& sink;
    std::stop_token stop;
    const ItemLookup& keys;
    const JobOptions& options;
    JobResult& result;
    RunRecord* record = nullptr;
    DropFilePipeline* pipeline = nullptr;            // the processing pass's
    std::vector<SystemName> folders = {};            // from the tree's root down to the folder being walked
    std::vector<FileStamp> skipped = {};             // identities of folders never entered: the run records' own
    std::shared_ptr<const TreeDirectory> root = {};  // the tree's root: each drop file's folder must stay below it
    FileStamp identity = {};                         // the walked folder's (directoryIdentity), taken once
    ExcludeFilter excluded = {};                     // entries left out, never opened (clean/exclusion.h)
};

// ".txt" in any letter case: the server's own platform ignores case (鸡.TXT is a drop table too).
bool isDropFileName(std::string_view name);

// Visits everything below the open folder `directory`, whose path the user sees as `path`, depth first, in
// the order the folder lists it; `path` gains a trailing separator when it lacks one (the caller's variable
// keeps it). Every folder is entered through its parent, never through a link. Anything but a folder whose
// name ends in ".txt" in any letter case is a drop file: counted into fileTotal, or handed to the pipeline to
// be rewritten (a link or FIFO of that name is left alone instead); a folder named Boss.txt is a folder. A
// folder whose identity is among `job.skipped` is passed over in silence, in both passes, and an entry that
// `job.excluded` leaves out is not even opened. Whatever the
// pipeline gives back is taken, in walk order, into the result and told to the sink with the progress. In the
// processing pass a folder that cannot be opened or listed, and a link to a folder, are left alone and named.
// Stops the whole job once `job.stop` is asked (checked after each drop file, in both passes): no drop file
// starts after that.
void walkDirectory(const std::shared_ptr<const TreeDirectory>& directory, std::string& path, bool countOnly,
                   WalkJob& job);

// Takes back from the pipeline, in walk order, everything it still holds, waiting for the files in
// progress; they are told to the sink as usual until a stop is asked, and only taken into the result after
// that.
void finishWalk(WalkJob& job);
