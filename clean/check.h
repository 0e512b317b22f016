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

// A health check of the drop tables, ready to go: the directory checked, the item table found or named.
struct CheckRequest {
    std::string directory;  // as the user sees it (CleanRequest::directory)
    std::string location;   // what is opened
    std::string itemTable;  // the item table to check the items against, or "": none found (no item check)
    // Patterns of the entries left out (clean/exclusion.h).
    std::vector<std::string> exclude = {};
};

// What is wrong with a line (or a whole file).
enum class FindingKind {
    notInItemTable,  // 不在物品库中: a drop line whose item the item table lacks
    badRate,         // 爆率无效: a rate with denominator 0, numerator 0, or numerator above denominator
    emptyGroup,      // 组为空: a group without a drop line
    brokenGroup,     // 组不完整: a #CHILD without its ( … ), or brackets that do not pair
    unknownLine,     // 无法识别的行: neither blank, comment, drop line nor group syntax
    notDropTable,    // 不像爆率文件: a text without a drop line (line 0)
};

struct Finding {
    FindingKind kind = FindingKind::unknownLine;
    std::string path;     // as shown
    std::string monster;  // the file's name without ".txt"
    int line = 0;         // from 1; 0 for a whole file
    std::string text;     // the line as it stands after decoding, without its end; "" for a whole file
    std::string item;     // the item the finding names, or ""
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
    // The entries left out, by path as shown, in walk order.
    std::vector<std::string> excluded;
    // What a front end warned of before the check (a folder that holds MonItems).
    std::vector<std::string> warnings;
};

// The checks of a click on 检查 or of `check DIRECTORY`: the directory as for a clean (makeCleanRequest), the
// item table named (which must read whole: "物品库无法读取：…") or else looked for above the tree (findItemTable;
// none found: itemTable ""). "" → 请输入怪物目录.
std::variant<CheckRequest, InputProblem> makeCheckRequest(const TypedInput& typed,
                                                          const std::filesystem::path& programDir);

// Reads every drop file below the request's folder as a look does (clean/find.h: read-only, through the folder,
// never a link, decoded as a run decodes it; a file that cannot be read whole is left alone with its reason) and
// reports what is wrong in it, by file in walk order and by line within a file:
// - each drop line whose rate cannot drop (N/0, 0/M, N above M: "1/00 灵魂战衣(男)") is badRate, and when the
//   item table was read, each whose item it lacks, byte for byte, is notInItemTable; both name the item;
// - each line that is neither blank, a ";" comment, a drop line, a #CHILD line, "(" nor ")" is unknownLine;
// - the groups' problems (groupProblems, droptext/drop_groups.h): emptyGroup and brokenGroup at their line;
// - a file with text and no drop line is one notDropTable (line 0, text "") and nothing else, as a run leaves
//   such a file whole.
// A table named in the request that cannot be read any more is a warning (itemTableProblem), and no item is
// checked. The sink hears `counted`, then `progress` after each drop file and `fileLeftAlone` as it happens; once
// `stop` is asked, no file is read any more.
CheckResult runCheck(const CheckRequest& request, JobSink& sink, std::stop_token stop = {});

// How many findings of `kind` the result holds.
int findingsOf(const CheckResult& result, FindingKind kind);
