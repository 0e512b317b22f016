#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "clean/find.h"
#include "clean/messages.h"

// velmora-clean find [--json] DIRECTORY ITEMS: which drop lines name the items, and where, writing nothing.
// `args` are what follows "find" (UTF-8). The text is each item found, "祝福油：找到 2 行", then its lines as
// "path:line: text" (the line as it stands, escaped as shownName does), in walk order; a "! path (reason)" line
// for each file that could not be read, as it happens; then "查找完毕。", the counts and the items found
// nowhere. With --json stdout gets one JSON object instead (findJson). --help prints the usage in `language`.
// Gives the exit status: 0 found, 1 files could not be read, 2 wrong arguments, an input check stopped the look
// or the system cannot convert GBK, 3 no drop line named any item, 128 + N when signal N (stopSignal) ended it.
int runFindCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Language language);

// A look's result as one line of JSON, keys in this order: stopped, filesSearched, matches ([{path, monster,
// line, item, rate, text}], grouped by item in input order, each item's in walk order), linesPerItem ({item:
// count}), itemsWithoutMatch, leftAlone ([{path, reason}]), notDropTables ([path]). Texts go from GBK to UTF-8.
// {"stopped":false,...,"matches":[{"path":"/srv/鸡.txt","monster":"鸡","line":1,"item":"祝福油","rate":"1/100",
// "text":"1/100 祝福油"}],...} and a line end.
std::string findJson(const FindResult& result);

// The text of a look's end, each line ended by "\n" (see runFindCommand).
std::string findText(const FindResult& result);
