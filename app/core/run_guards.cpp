/*
 * Asks the window's pre-run questions and may change the request while doing so. guardRun first
 * looks for a MonItems folder inside the typed directory and can remake the request from the
 * window with that folder. It then asks once for each likely backup subfolder whether to leave it
 * out. Only before a real run does it look for requested items the tree never names, with
 * suggestions drawn from the tree and the item table. Any answer other than going on makes
 * guardRun return false.
 */
#include "app/core/run_guards.h"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include "app/core/window_core.h"
#include "app/core/window_design.h"
#include "clean/item_table.h"
#include "clean/likely_backup.h"
#include "clean/messages.h"
#include "clean/suggest.h"
#include "clean/tree_items.h"
#include "clean/wrong_folder.h"
#include "sys/codepage.h"
#include "sys/tree.h"

UnknownItems unknownItems(const CleanRequest& request) {
    // Folders the request already excludes are not read, so their items count as unnamed.
    const std::vector<TreeItem> tree = itemsOfTree(request.location, {}, request.exclude);
    std::unordered_set<std::string> named;
    for (const TreeItem& item : tree)
        named.insert(item.name);
    UnknownItems unknown;
    for (const std::string& item : request.items)
        if (!named.contains(item)) unknown.items.push_back(item);
    // When every item is named, this returns with no suggestions and the item table is never
    // loaded.
    if (unknown.items.empty()) return unknown;
    std::vector<std::string> tableNames;
    // An empty table path or a load that fails leaves tableNames empty, so suggestions come from
    // the tree alone.
    if (!request.itemTable.empty()) {
        auto names = loadItemTable(request.itemTable);
        if (auto* known = std::get_if<std::vector<std::string>>(&names)) tableNames = std::move(*known);
    }
    unknown.suggestions = suggestNames(unknown.items, tree, tableNames);
    return unknown;
}

std::string unknownItemsQuestion(const UnknownItems& unknown) {
    std::string listed;
    for (const std::string& item : unknown.items) {
        // The separator goes before every item but the first, and suggested names are joined the
        // same way inside their aside.
        if (!listed.empty()) listed += gbkSentence(kListSeparator);
        listed += item;
        const auto suggestion = std::find_if(unknown.suggestions.begin(), unknown.suggestions.end(),
                                             [&](const ItemSuggestion& s) { return s.item == item; });
        if (suggestion == unknown.suggestions.end()) continue;
        std::string names;
        for (const std::string& name : suggestion->names)
            names += (names.empty() ? "" : gbkSentence(kListSeparator)) + name;
        listed += gbkSentence(kSuggestionAside, {names});
    }
    return gbkSentence(kUnknownItemsQuestion, {listed});
}

bool guardRun(WindowShell& shell, CleanRequest& request, bool dryRun, const std::filesystem::path& programDir) {
    const std::string inside = monItemsInside(request.location, request.directory);
    if (!inside.empty()) {
        // If there is no slash or backslash, find_last_of gives npos, and npos + 1 wraps to 0, so
        // the whole string is the name.
        const std::string name = inside.substr(inside.find_last_of("/\\") + 1);
        const std::u16string use = kUseFolderText + gbkToUtf16(std::string(1, kPathSeparator) + name);
        switch (shell.ask(gbkToUtf16(gbkSentence(kMonItemsHere, {inside})), kFolderQuestionTitle,
                          {use, kKeepFolderText, kCancelText})) {
            case 0: {
                shell.setDirectoryText(gbkToUtf16(inside));
                // The remade request keeps the exclusions gathered so far; if remaking it fails,
                // the run is refused.
                auto again = windowRequest(shell, dryRun, programDir);
                if (std::holds_alternative<InputProblem>(again)) return false;
                std::get<CleanRequest>(again).exclude = request.exclude;
                request = std::move(std::get<CleanRequest>(again));
                break;
            }
            case 1:
                break;
            default:
                return false;
        }
    }
    // A backup copy inside the tree would be edited along with the live tables: leave it out of this run?
    for (const LikelyBackup& backup : likelyBackups(request.location, request.exclude)) {
        const std::u16string exclude = kExcludeFolderText + gbkToUtf16(backup.name);
        switch (shell.ask(gbkToUtf16(likelyBackupWarning(backup)), kFolderQuestionTitle,
                          {exclude, kIncludeFolderText, kCancelText})) {
            case 0:
                // Adding the name here means the unknown-items read below also skips this folder.
                request.exclude.push_back(backup.name);
                break;
            case 1:
                break;
            default:
                return false;
        }
    }
    // A preview asks nothing about unknown items, because it writes nothing.
    if (dryRun) return true;
    const UnknownItems unknown = unknownItems(request);
    if (unknown.items.empty()) return true;
    // Only the first choice, starting anyway, lets the run go on; any other answer index counts as
    // cancel.
    return shell.ask(gbkToUtf16(unknownItemsQuestion(unknown)), kStartQuestionTitle, {kStartAnywayText, kCancelText}) ==
           0;
}
