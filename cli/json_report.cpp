/*
 * Builds a job's JSON report as one line. Each list and map of JobResult is first made into its
 * own JSON value, with every GBK text converted to UTF-8. All of them then go into one ordered
 * object whose key order is that of the initializer. An empty list gives [] and an empty map {},
 * never null, so every key is always present.
 */
#include "cli/json_report.h"

#include <nlohmann/json.hpp>

#include "cli/arguments.h"
#include "cli/json_lists.h"
#include "sys/codepage.h"

namespace {

std::string_view operationKey(const JobResult& result) {
    // A job without an edit is a removal; an edit reports its kind's command name, such as
    // "rename".
    return result.edit ? editCommandName(result.edit->kind) : "remove";
}

}  // namespace

std::string jsonReport(const JobResult& result) {
    // ordered_json keeps the keys in the order written here, which scripts and tests see.
    using Json = nlohmann::ordered_json;
    Json leftAlone = Json::array();
    for (const LeftAlone& file : result.leftAlone)
        leftAlone.push_back({{"path", gbkToUtf8(file.path)}, {"reason", gbkToUtf8(leftAloneText(file))}});
    Json perItem = Json::object();
    // linesRemovedPerItem is read by the same index as items, so the two must be of equal length.
    // A repeated item name keeps its first position and takes the later count.
    for (std::size_t i = 0; i < result.items.size(); ++i)
        perItem[gbkToUtf8(result.items[i])] = result.linesRemovedPerItem[i];
    Json notDropTables = Json::array();
    for (const std::string& path : result.notDropTables)
        notDropTables.push_back(gbkToUtf8(path));
    Json unmatched = Json::array();
    for (const std::string& item : itemsWithoutMatch(result))
        unmatched.push_back(gbkToUtf8(item));
    Json notInTable = utf8Array(result.itemsNotInItemTable);
    Json excluded = utf8Array(result.excluded);
    Json warnings = utf8Array(result.warnings);
    Json suggestions = Json::object();
    for (const ItemSuggestion& suggestion : result.suggestions) {
        Json names = Json::array();
        for (const std::string& name : suggestion.names)
            names.push_back(gbkToUtf8(name));
        suggestions[gbkToUtf8(suggestion.item)] = std::move(names);
    }
    Json emptied = Json::array();
    for (const EmptiedGroup& group : result.emptiedGroups)
        emptied.push_back({{"path", gbkToUtf8(group.path)}, {"line", group.line}});
    // An edit's changes, line by line: what each line was ("" for an added one) and what it became.
    Json changes = Json::array();
    // Only an edit reports its lines under changes; a removal's cleaned lines are left out, so its
    // changes stay [].
    if (result.edit)
        for (const CleanedFile& file : result.cleaned)
            for (const RemovedLine& line : file.lines)
                changes.push_back({{"path", gbkToUtf8(file.path)},
                                   {"line", line.number},
                                   {"item", gbkToUtf8(result.items.at(static_cast<std::size_t>(line.item)))},
                                   {"before", gbkToUtf8(line.text)},
                                   {"after", gbkToUtf8(line.after)}});
    // A rate edit's lines it found and could not change (爆率无效), each as it stands.
    Json unchangeable = Json::array();
    // Unlike changes, this list is filled whether or not the result has an edit.
    for (const CleanedFile& file : result.unchangeable)
        for (const RemovedLine& line : file.lines)
            unchangeable.push_back({{"path", gbkToUtf8(file.path)},
                                    {"line", line.number},
                                    {"item", gbkToUtf8(result.items.at(static_cast<std::size_t>(line.item)))},
                                    {"text", gbkToUtf8(line.text)}});
    Json alreadyDropping = Json::array();
    for (const std::string& path : result.alreadyDropping)
        alreadyDropping.push_back(gbkToUtf8(path));
    const Json report = {
        {"dryRun", result.dryRun},
        {"keepFormat", result.keepFormat},
        {"stopped", result.stopped},
        {"filesChecked", result.fileDone},
        {"filesWithLinesRemoved", result.cleaned.size()},
        {"linesRemoved", linesRemoved(result)},
        {"filesOnlyReformatted", result.filesOnlyReformatted},
        {"runFolder", gbkToUtf8(result.recordFolder)},
        {"leftAlone", std::move(leftAlone)},
        {"notDropTables", std::move(notDropTables)},
        {"linesRemovedPerItem", std::move(perItem)},
        {"itemsWithoutMatch", std::move(unmatched)},
        {"itemTable", gbkToUtf8(result.itemTable)},
        {"itemTableProblem", gbkToUtf8(result.itemTableProblem)},
        {"itemsNotInItemTable", std::move(notInTable)},
        {"suggestions", std::move(suggestions)},
        {"emptiedGroups", std::move(emptied)},
        {"operation", operationKey(result)},
        {"changes", std::move(changes)},
        {"alreadyDropping", std::move(alreadyDropping)},
        {"newItemNotInItemTable", gbkToUtf8(result.newItemNotInItemTable)},
        {"unchangeable", std::move(unchangeable)},
        {"excluded", std::move(excluded)},
        {"warnings", std::move(warnings)},
    };
    // gbkToUtf8 gives valid UTF-8; should a text ever not be, U+FFFD stands in for the bad bytes, never a throw.
    return report.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}
