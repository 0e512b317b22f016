#include "clean/edit_request.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "clean/item_table.h"
#include "clean/messages.h"
#include "droptext/drop_text.h"
#include "itemdb/monster_names.h"
#include "text/text_ops.h"

namespace {

constexpr char kLostCharacter = '\xFF';

// "N/M ITEM [COUNT]": one drop line with an item and at most a count after it, blanks collapsed as a table's
// would be. "1/100  祝福油" → "1/100 祝福油"; "1/100" (no item), "祝福油 1/100" and "1/100 祝福油 x" → none.
std::optional<std::pair<std::string, std::string>> typedDropLine(std::string_view typed) {
    const std::string line = collapseBlanks(trimSpaces(typed));
    // A control character would end the line early or hide in it: the line is written into the tables as it is.
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') return std::nullopt;
    const auto parts = dropLineParts(line);
    if (!parts || !parts->item || parts->item->empty()) return std::nullopt;
    // The rate must be one the server can drop by, as a set rate must be.
    const auto rate = parseRateChange(parts->rate);
    if (!rate || rate->kind != RateChange::Kind::set) return std::nullopt;
    const std::vector<std::string> fields = splitAt(line, " ");
    if (fields.size() > 3) return std::nullopt;
    if (fields.size() == 3 && (fields[2].empty() || fields[2].find_first_not_of("0123456789") != std::string::npos))
        return std::nullopt;
    return std::pair{line, std::string(*parts->item)};
}

// The members of a box, trimmed, blank ones skipped, each once: the item box's rule.
std::vector<std::string> trimmedMembers(std::string_view typed) {
    std::vector<std::string> members;
    for (const std::string& member : itemMembers(typed)) {
        std::string trimmed = trimSpaces(member);
        if (trimmed.empty()) continue;
        bool seen = false;
        for (const std::string& other : members)
            seen = seen || other == trimmed;
        if (!seen) members.push_back(std::move(trimmed));
    }
    return members;
}

}  // namespace

std::variant<CleanRequest, InputProblem> makeEditRequest(const TypedEdit& typed,
                                                         const std::filesystem::path& programDir, JobOptions options) {
    DropEdit edit;
    edit.kind = typed.kind;
    // Every edit keeps every byte but the edited ones.
    options.keepFormat = true;
    std::string items = typed.items;
    std::optional<std::pair<std::string, std::string>> added;
    if (typed.kind == EditKind::add) {
        added = typedDropLine(typed.value);
        // The added line names the one item; an unreadable line leaves none, and is named after the directory.
        items = added ? added->second : std::string();
    }
    auto request = makeCleanRequest({typed.directory, items, typed.itemTable, typed.monsterTable}, programDir, options);
    if (auto* problem = std::get_if<InputProblem>(&request)) {
        if (problem->message != gbkSentence(kNoItems)) return request;
        if (typed.kind == EditKind::add) return inputProblem(kBadDropLine, trimSpaces(typed.value));
        return inputProblem(kNoItemsToEdit);
    }
    CleanRequest& clean = std::get<CleanRequest>(request);
    switch (typed.kind) {
        case EditKind::rename: {
            if (clean.items.size() != 1) return inputProblem(kOneOldItem, trimSpaces(typed.items));
            const std::string name = trimSpaces(typed.value);
            if (name.empty()) return inputProblem(kNoNewName);
            // One member of the item box, so that the renamed item can be found, changed or removed later.
            const std::vector<std::string> members = itemMembers(name);
            const bool control = std::any_of(
                name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
            if (members.size() != 1 || members[0] != name || control) return inputProblem(kNewNameNotOneField, name);
            if (name.find(kLostCharacter) != std::string::npos) return inputProblem(kItemNotGbk, name);
            if (name == clean.items[0]) return inputProblem(kNewNameSame, name);
            edit.newItem = name;
            break;
        }
        case EditKind::rate: {
            const std::string change = trimSpaces(typed.value);
            const auto rate = parseRateChange(change);
            if (!rate) return inputProblem(kBadRate, change);
            edit.rate = *rate;
            break;
        }
        case EditKind::add:
            edit.addedLine = added->first;
            edit.addedItem = added->second;
            edit.monsters = trimmedMembers(typed.monsters);
            for (const std::string& monster : edit.monsters)
                if (monster.find(kLostCharacter) != std::string::npos) return inputProblem(kItemNotGbk, monster);
            if (!clean.monsterTable.empty()) {
                // The server reads a monster's drops only by its name in the monster table: a drop added under any
                // other name would never drop. A pattern names no monster of its own.
                const auto names = loadMonsterTable(clean.monsterTable);
                if (const auto* known = std::get_if<std::vector<std::string>>(&names); known && !known->empty()) {
                    const MonsterNames monsters(*known);
                    for (const std::string& monster : edit.monsters)
                        if (monster.find_first_of("*?") == std::string::npos && !monsters.has(monster))
                            return inputProblem(kMonsterNotInTable, monster);
                }
            }
            break;
    }
    clean.options.edit = std::move(edit);
    return request;
}

std::string rateChangeText(const RateChange& change) {
    switch (change.kind) {
        case RateChange::Kind::set:
            return std::to_string(change.numerator) + "/" + std::to_string(change.denominator);
        case RateChange::Kind::rarer:
            return "x" + std::to_string(change.factor);
        case RateChange::Kind::commoner:
            break;
    }
    return "/" + std::to_string(change.factor);
}
