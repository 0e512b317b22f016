#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "clean/job.h"
#include "clean/request.h"
#include "droptext/drop_edit.h"

// What the user typed for an edit (the operations window's boxes, or a subcommand's arguments), GBK.
struct TypedEdit {
    EditKind kind = EditKind::rename;
    std::string directory = {};
    std::string items = {};  // rename: the old name; rate: the items (as the item box: itemMembers); add: unused
    std::string value = {};  // rename: the new name; rate: the change ("1/100", "x10", "/2"); add: "N/M ITEM [COUNT]"
    std::string monsters = {};   // add: monster names or patterns (*骷髅*), split as items are; "": every drop table
    std::string itemTable = {};  // as TypedInput::itemTable
    std::string monsterTable = {};  // as TypedInput::monsterTable
};

// The checks of an edit, then those of a clean (makeCleanRequest) for the directory and the items: a rename needs
// one old name and a new one that is one field GBK holds, not the old one; a rate a change parseRateChange
// accepts; an add a drop line ("N/M ITEM [COUNT]", dropLineParts with an item) and, when a monster table is named
// or found, monster names it holds ("怪物不在怪物库中：鸡王"; patterns are not checked). Gives the request runClean
// runs: `items` the old name (rename), the items (rate) or the added item (add), and options.edit the edit; or the
// message that stops it.
std::variant<CleanRequest, InputProblem> makeEditRequest(const TypedEdit& typed,
                                                         const std::filesystem::path& programDir, JobOptions options);

// A change of rate as it is typed, the form parseRateChange reads back: set 1/100 → "1/100", rarer 10 → "x10",
// commoner 2 → "/2".
std::string rateChangeText(const RateChange& change);
