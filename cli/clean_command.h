#pragma once

#include <ostream>
#include <string>
#include <vector>

// velmora-clean [--dry-run] DIRECTORY ITEMS: the cleaning job of the window for a terminal or a script.
// `args` (without the program name) are UTF-8 and become what the two boxes would hold: ITEMS with
// "|" between the items, each character GBK lacks as "?"; a DIRECTORY that does not convert names
// nothing. Everything printed is UTF-8: the job's message on `out`, after "处理完成：N / M" when the job
// ran, and a line "! path (reason)" for each file left as it was; with --dry-run nothing is written and
// each file that would change is listed, followed by its lines that would go as "- " + line. When
// `errIsTerminal`, `err` shows one progress line that is redrawn in place.
// Gives the exit status: 0 when every file was handled, 1 when files were left as they were, 2 when
// the arguments are wrong (with a usage line on `err`) or an input check stopped the job.
int runCleanCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal);
