#pragma once

#include <string>
#include <string_view>

#include "clean/job.h"
#include "clean/undo.h"

// What the terminal prints of a run and of an undo, as UTF-8 lines in the language the job's sentences are
// set to (setMessageLanguage). Names and items are shown escaped, as they are printed, so that no name can
// forge a line.

// A GBK text with its control bytes shown as escapes: a name holding a line break must not start a line of
// its own, nor one holding ESC move the cursor. TAB moves nothing and stays, and so does "\", the Windows
// separator and a GBK second byte. Bytes below 20 are never part of a GBK character, so this splits none.
// "a" 0A "b" → "a\nb" (a backslash and an n); 1B → "\x1b".
std::string escaped(std::string_view gbk);

// A path, item or line of a drop file for the terminal: escaped(), as UTF-8.
std::string shownName(std::string_view gbk);

// A file left as it was, as it happens: "! /srv/a.txt (文件只读)".
std::string leftAloneLine(const LeftAlone& file);

// In a dry run, a file with lines to remove, then each of them: "/srv/a.txt", "- 12: 1/100 祝福油", each line
// ended by "\n". After an edit each changed line shows as it was and as it becomes, "~ 12: 1/100 祝福油 → 1/1000
// 祝福油", and an added one as "+ 40: 1/500 祝福油".
std::string cleanedFileLines(const CleanedFile& file);

// In a dry run with --verbose, a file that would only be re-formatted: "/srv/a.txt (仅调整格式)", in English
// "/srv/a.txt (re-formatted only)".
std::string reformattedLine(std::string_view path);

// In a dry run with --verbose, a file that holds no drop line and stays as it is: "/srv/说明.txt (不像爆率文件)".
std::string notDropTableLine(std::string_view path);

// The end of a run, each line ended by "\n": the status bar's last text (`status`, GBK) when any; then for a
// stopped run "清理已中断。" and the counts, else the end lines with the files left alone; and, when the run
// kept a record, the command that takes it back: "撤销本次清理：velmora-clean --undo 20261212-171530-123a".
std::string runEndText(const JobResult& result, std::string_view status);

// What an undo did, or why it did not run, each line ended by "\n".
std::string undoText(const UndoResult& result);
