#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "clean/check.h"
#include "clean/messages.h"

// velmora-clean check [--items-db FILE] [--monsters-db FILE] [--known ITEM]... [--json] DIRECTORY: what is wrong in the
// drop tables, writing nothing. `args` are what follows "check" (UTF-8). The text gives each kind of finding that
// occurs under its heading with its count, in the order of FindingKind ("爆率无效：1 行"), then its lines as
// "path:line: text" (the line as it stands, escaped as shownName does) in walk order; the items not in the item table
// each under a line of their own with their count ("灵魂战衣(男)：2 行"), in the order first met; the files that are no
// drop tables by their path alone. A "! path (reason)" line tells each file that could not be read, as it happens. Then
// "检查完毕。", the counts, the item table used (or that none was found, or why it could not be read) and the
// files left alone. With --json stdout gets one JSON object instead (checkJson). --help prints the usage in
// `language`. Gives the exit status: 0 nothing found, 1 something found or files could not be read, 2 wrong
// arguments, an input check stopped the check or the system cannot convert GBK, 128 + N when signal N
// (stopSignal) ended it.
int runCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Language language);

// A check's result as one line of JSON, keys in this order: stopped, filesChecked, findings ([{kind, path, line,
// text, item}], in walk order; `item` only where the finding names one, `nearMonster` instead for a notAMonster
// one character from a monster, `line` 0 and `text` "" for a whole file), counts ({kind: n} for every kind),
// leftAlone ([{path, reason}]), itemTable (its path, "" for none), itemTableNames, itemTableProblem,
// monsterTable, monsterTableNames, monsterTableProblem, knownItems ([item]). Texts go from GBK to UTF-8.
// {"stopped":false,"filesChecked":1,"findings":[{"kind":"badRate","path":"/srv/鸡.txt","line":3,
// "text":"1/00 金币","item":"金币"}],"counts":{"notInItemTable":0,"badRate":1,...},...} and a line end.
std::string checkJson(const CheckResult& result);

// The text of a check's end, each line ended by "\n" (see runCheckCommand).
std::string checkText(const CheckResult& result);

// The name a finding's kind has in the JSON: FindingKind::badRate → "badRate".
std::string_view findingKindName(FindingKind kind);
