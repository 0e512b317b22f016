#pragma once

#include <stop_token>

#include "clean/job.h"
#include "clean/request.h"

// One cleaning run: holds the tree against a second run, counts the drop files below it, then rewrites each
// (clean/rewrite.h), keeping what it replaces in a run record when asked. The sink hears each file as the walk
// takes it back, in walk order, on the calling thread; `stop` is checked between files, and once it is asked
// no file starts, the files in progress finish and the record is ended. A tree that is gone or held by
// another run, or a record folder not to be trusted, gives `ran` false with its problem.
JobResult runClean(const CleanRequest& request, JobSink& sink, std::stop_token stop = {});
