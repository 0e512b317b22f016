#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "clean/job.h"
#include "clean/messages.h"
#include "cli/arguments.h"

// velmora-clean [OPTIONS] DIRECTORY ITEMS: the cleaning job of the window for a terminal or a script, in
// `language` (terminalLanguage() for a user's terminal): --help, usage errors and every line below, except that
// with --json the job's words stay Chinese, as its JSON values do.
// `args` (without the program name) are UTF-8 and become what the two boxes would hold: ITEMS with "|"
// between the items. Everything printed is UTF-8, with control characters in names shown escaped ("\n",
// "\x1b") so that no name can forge a line: a line "! path (reason)" for each file left as it was, as it
// happens; then "处理完成：N / M" and the job's final message with its summary. With --dry-run nothing is
// written, and each file with lines to remove is listed with them as "- <line number>: <line>" (--verbose
// lists the files that would only be re-formatted, and those that are no drop tables, too). With --json stdout
// gets one JSON object instead.
// When `errIsTerminal`, `err` shows one progress line that is redrawn in place.
// A line whose first word is `find` is a look instead (runFindCommand, cli/find_command.h): a folder named
// find is given as ./find.
// One whose first word is `check` is a health check (runCheckCommand, cli/check_command.h): ./check likewise.
// Gives the exit status: 0 done, 1 files were left as they were, 2 wrong arguments, an input check stopped
// the job or the system cannot convert GBK, 3 no listed item matched any line, 128 + N when signal N
// (stopSignal) ended the run.
int runCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
                    Language language);

// The job's options as the command line set them: --dry-run, --keep-format, --no-backup, --keep-runs, --jobs.
JobOptions jobOptionsOf(const Settings& settings);

// Set by the program's signal handlers to the signal that asks the run to stop (SIGINT, SIGTERM, SIGHUP);
// 0 while none did. The run then ends after the file in progress, as the window's close does.
extern std::atomic<int> stopSignal;
