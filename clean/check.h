#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "clean/job.h"
#include "clean/request.h"
#include "itemdb/server_setup.h"

// A health check of the drop tables, ready to go: the directory checked, the item table found or named.
struct CheckRequest {
    std::string directory;          // as the user sees it (CleanRequest::directory)
    std::string location;           // what is opened
    std::string itemTable;          // the item table to check the items against, or "": none found (no item check)
    std::string monsterTable = {};  // the monster table to check the files' names against, or "": none
    std::string goldName = std::string(kDefaultGoldName);  // the server's gold name: never missing from the item table
    std::vector<std::string> knownItems = {};              // items the administrator knows the server has (GBK)
    std::string itemTableRefused = {};                     // why a table found above was not used, or ""
    // Patterns of the entries left out (clean/exclusion.h).
    std::vector<std::string> exclude = {};
};

// What is wrong with a line (or a whole file).
enum class FindingKind {
    notInItemTable,     // 不在物品库中: a drop line whose item the item table lacks
    badRate,            // 爆率无效: a rate with denominator 0, numerator 0, or numerator above denominator
    emptyGroup,         // 组为空: a group without a drop line
    brokenGroup,        // 组不完整: a #CHILD without its ( … ), or brackets that do not pair
    unknownLine,        // 无法识别的行: neither blank, comment, drop line nor group syntax
    notDropTable,       // 不像爆率文件: a text without a drop line (line 0)
    goldWithoutAmount,  // 金币数量无效: a gold line without an amount of 2 or more, which drops no gold
    notAMonster,        // 不是怪物: a drop file named after no monster of the monster table (line 0)
};

struct Finding {
    FindingKind kind = FindingKind::unknownLine;
    std::string path;     // as shown
    std::string monster;  // the file's name without ".txt"
    int line = 0;         // from 1; 0 for a whole file
    std::string text;     // the line as it stands after decoding, without its end; "" for a whole file
    std::string item;     // the item the finding names, or ""; notAMonster: the table's monster whose name is
                          // one character away, or ""
};

struct CheckResult {
    bool ran = false;
    std::string directory;  // the request's, as the user sees it
    InputProblem problem;
    bool stopped = false;
    std::int32_t fileTotal = 0;
    std::int32_t fileDone = 0;
    std::vector<Finding> findings;     // in walk order, by line within a file
    std::vector<LeftAlone> leftAlone;  // files that could not be read whole, folders not entered
    std::string itemTable;             // the table the items were checked against, or ""
    std::string itemTableProblem;      // why it could not be read (a warning), or ""
    std::size_t itemTableNames = 0;    // the names the table gave
    std::string monsterTable;          // the table the files' names were checked against, or ""
    std::string monsterTableProblem;   // why it could not be read (a warning), or ""
    std::size_t monsterTableNames = 0;
    std::vector<std::string> knownItems;  // the request's: never notInItemTable
    // The entries left out, by path as shown, in walk order.
    std::vector<std::string> excluded;
    // What a front end warned of before the check (a folder that holds MonItems).
    std::vector<std::string> warnings;
};

// The checks of a click on 检查 or of `check DIRECTORY`: the directory as for a clean (makeCleanRequest), the
// item and monster tables named (which must read whole: "物品库无法读取：…") or else looked for above the tree
// (findItemTable, findMonsterTable; none found: ""), the gold name found above it. "" → 请输入怪物目录.
std::variant<CheckRequest, InputProblem> makeCheckRequest(const TypedInput& typed,
                                                          const std::filesystem::path& programDir);

// Reads every drop file below the request's folder as a look does (clean/find.h: read-only, through the folder,
// never a link, decoded as a run decodes it; a file that cannot be read whole is left alone with its reason) and
// reports what is wrong in it, by file in walk order and by line within a file:
// - each drop line whose rate cannot drop (N/0, 0/M, N above M: "1/00 灵魂战衣(男)") is badRate; a gold line
//   (isGoldName) without an amount of 2 or more ("1/1 金币", "1/1 金币 1") is goldWithoutAmount; when the item
//   table was read, each other line whose item neither it nor the known items hold, byte for byte, is
//   notInItemTable; all three name the item;
// - when the monster table was read and names a monster, a drop file named after none of them is notAMonster
//   (line 0, first among its file's findings), naming a monster one character away if there is one;
// - each line that is neither blank, a ";" comment, a drop line, a #CHILD line, "(" nor ")" is unknownLine;
// - the groups' problems (groupProblems, droptext/drop_groups.h): emptyGroup and brokenGroup at their line;
// - a file with text and no drop line is one notDropTable (line 0, text "") and nothing else, as a run leaves
//   such a file whole.
// A table named in the request that cannot be read any more is a warning (itemTableProblem, monsterTableProblem),
// and what it would have checked is not checked. The sink hears `counted`, then `progress` after each drop file and
// `fileLeftAlone` as it happens; once `stop` is asked, no file is read any more.
CheckResult runCheck(const CheckRequest& request, JobSink& sink, std::stop_token stop = {});

// How many findings of `kind` the result holds.
int findingsOf(const CheckResult& result, FindingKind kind);
