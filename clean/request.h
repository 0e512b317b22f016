#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "clean/job.h"
#include "itemdb/server_setup.h"
#include "sys/tree.h"

// What the user typed into the two boxes (or gave the command), GBK; a character GBK cannot hold is FF.
struct TypedInput {
    std::string directory;
    std::string items;
    std::string itemTable = {};     // the items table the user named (--items-db), or "": look for one (findItemTable)
    std::string monsterTable = {};  // the monster table the user named (--monsters-db), or "": look for one
};

// One cleaning run, ready to go: the checks on what was typed have passed.
struct CleanRequest {
    std::string directory;           // as the user sees it: trimmed, unquoted, one final separator gone (GBK)
    std::string location;            // what is opened: `directory`, below the program's folder when relative
    std::vector<std::string> items;  // trimmed, each once, in input order (GBK)
    JobOptions options;
    std::string itemTable;     // the items table to check the items against: the one named, else the one found
                               // above `location`; "" for none. runClean reads it; a damaged one is a warning.
    std::string monsterTable;  // the monster table, named or found as the item table is; "" for none
    std::string goldName = std::string(kDefaultGoldName);  // the server's (findGoldName), which no item table lists
    std::string itemTableRefused = {};  // why a table found above was not used (serverFileDistrust), or ""
    std::vector<std::string> exclude = {};  // patterns of the entries left out (clean/exclusion.h)
};

// The checks of a click on 开始清理 or 预览, in their order: the directory (trimmed, one pair of surrounding
// double quotes and one final separator taken off, which must then name a folder as it stands), then the items
// (itemMembers, each trimmed, blank ones skipped, equal ones taken once; one holding FF refuses the job), then
// the items table: one the user named must read whole ("物品库无法读取：…"), else one is looked for; the monster
// table the same way ("怪物库无法读取：…"); and the gold name above the tree. A
// relative directory is taken below `programDir` when that is given, else as it stands, and a missing one is
// named where it was looked for ("目录不存在：/usr/bin/MonItems").
// "  \"D:\\怪物\\\"  " → directory "D:\\怪物"; "" → 请输入怪物目录; "a|b|a" → items {a, b}.
std::variant<CleanRequest, InputProblem> makeCleanRequest(const TypedInput& typed,
                                                          const std::filesystem::path& programDir,
                                                          const JobOptions& options);

// The members of the item box, split at "|", at the full-width "｜" a Chinese input method types, at line
// breaks (a pasted column) and at spaces and TABs, walking by character; untrimmed, empty ones kept, a
// full-width space splits nothing: "a|b\r\nc d" → {a, b, "", c, d}; "a|" → {"a"}; "|" → {""}.
std::vector<std::string> itemMembers(std::string_view typed);

// A problem that stops a job: `pattern` (clean/messages.h) with `name` (GBK) in it, and its box's caption.
InputProblem inputProblem(std::string_view pattern, std::string_view name = {}, std::string_view caption = {});

// Why the tree `shown` could not be opened (`error`): "目录不存在：…" when it is missing or no folder, else
// "无法打开目录：…", captioned "检测结果".
InputProblem directoryProblem(std::string_view shown, TreeError error);
