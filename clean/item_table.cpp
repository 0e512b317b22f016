#include "clean/item_table.h"

#include <array>
#include <initializer_list>
#include <span>

#include "clean/messages.h"
#include "clean/server_file_trust.h"
#include "itemdb/server_setup.h"
#include "itemdb/workbook_table.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

using Place = std::initializer_list<std::string_view>;

// Where below a server folder each file stands, nearest layouts first: the classic packs keep the tables in
// Mud2/DB/ as Paradox tables, the newer layouts in Mir200/Envir/Data/ as workbooks.
const Place kItemPlaces[] = {
    {"Mud2", "DB", "StdItems.DB"},
    {"DBServer", "StdItems.DB"},
    {"DBServer", "DB", "StdItems.DB"},
    {"DB", "StdItems.DB"},
    {"StdItems.DB"},
    {"Mir200", "Envir", "Data", "cfg_item.xls"},
    {"Envir", "Data", "cfg_item.xls"},
    {"Data", "cfg_item.xls"},
    {"cfg_item.xls"},
};
const Place kMonsterPlaces[] = {
    {"Mud2", "DB", "Monster.DB"},
    {"DBServer", "Monster.DB"},
    {"DBServer", "DB", "Monster.DB"},
    {"DB", "Monster.DB"},
    {"Monster.DB"},
    {"Mir200", "Envir", "Data", "cfg_monster.xls"},
    {"Envir", "Data", "cfg_monster.xls"},
    {"Data", "cfg_monster.xls"},
    {"cfg_monster.xls"},
};
const Place kSetupPlaces[] = {
    {"Mir200", "!Setup.txt"},
    {"!Setup.txt"},
};

// The largest setup file read: real ones are a few KB.
constexpr std::size_t kLargestSetupFile = std::size_t{1} << 20;

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !endsWithCharacter(path, kPathSeparator) && !endsWithCharacter(path, '/'))
        path += kPathSeparator;
    return path + std::string(name);
}

// The entry of `folder` named `name` in any letter case: its name as it stands, or "". The table itself must be
// a regular file; a folder on the way may be a link (Mud2 on another disk), since the table is only read.
std::string entryNamed(std::string_view folder, std::string_view name, bool file) {
    TreeError error = TreeError::none;
    const TreeDirectory directory = openTreeRoot(folder, error);
    std::vector<TreeEntry> entries;
    if (!directory.isOpen() || !listDirectory(directory, entries, error)) return {};
    for (const TreeEntry& entry : entries)
        if ((file ? entry.kind == EntryKind::file : entry.kind != EntryKind::file) &&
            sameIgnoringCase(entry.name, name))
            return entry.name;
    return {};
}

// Reads the server file at `path` whole into `bytes` through its folder, never through a link: gives "" or why
// it could not be read.
std::string_view readServerFile(std::string_view path, std::size_t largest, std::string& bytes) {
    const std::size_t separator = lastPathSeparator(path);
    // "StdItems.DB" is in the current folder, "/StdItems.DB" in the root, "D:\\StdItems.DB" in D's root.
    const bool root = separator == 0 || (separator == 2 && path[1] == ':');
    const std::string folder =
        separator == std::string_view::npos ? std::string(".") : std::string(path.substr(0, separator + root));
    const SystemName name = systemNameOf(separator == std::string_view::npos ? path : path.substr(separator + 1));
    TreeError error = TreeError::none;
    const TreeDirectory directory = openTreeRoot(folder, error);
    TreeFile file;
    if (!directory.isOpen() || !isEntryName(name) || !readTreeFile(directory, name, file, bytes, error, largest))
        return reasonMessage(error == TreeError::tooBig ? LeftAloneReason::tooBig : LeftAloneReason::notLoaded);
    return {};
}

std::variant<std::vector<std::string>, std::string> loadTableNames(std::string_view path, std::string_view unreadable) {
    std::string bytes;
    if (const std::string_view reason = readServerFile(path, kLargestItemTable, bytes); !reason.empty())
        return gbkSentence(unreadable, {path, gbkSentence(reason)});
    const auto damaged = [&](TableDamage damage) {
        return gbkSentence(unreadable, {path, gbkSentence(damageMessage(damage))});
    };
    // Told apart by content, not by name: a table may be named anything with --items-db.
    if (looksLikeWorkbook(bytes)) {
        const auto workbook = readWorkbookNames(bytes);
        if (const auto* damage = std::get_if<TableDamage>(&workbook)) return damaged(*damage);
        std::vector<std::string> names;
        for (const std::u16string& name : std::get<std::vector<std::u16string>>(workbook)) {
            // A name GBK cannot write is in no drop table.
            if (firstCharacterGbkLacks(name) == 0) names.push_back(utf16ToGbk(name));
        }
        return names;
    }
    auto table = readItemTable(bytes);
    if (const auto* damage = std::get_if<TableDamage>(&table)) return damaged(*damage);
    return std::move(std::get<ItemTable>(table).names);
}

}  // namespace

namespace {

// The one search for the server's own files above a tree: `directory` and each folder above it, up to
// kItemTableLevelsUp, nearest first, each of `places` in its order, every name compared without letter case.
// A file another account could have put there (serverFileDistrust) is passed over, and the first such one's
// refusal goes to `refused` ("" when none).
std::string findAboveTree(std::string_view directory, std::span<const Place> places, std::string* refused) {
    if (refused) refused->clear();
    std::string folder(directory);
    for (int level = 0; level <= kItemTableLevelsUp && !folder.empty(); ++level) {
        for (const Place& place : places) {
            std::string path = folder;
            bool found = true;
            for (auto name = place.begin(); found && name != place.end(); ++name) {
                const bool last = name + 1 == place.end();
                const std::string entry = entryNamed(path, *name, last);
                found = !entry.empty();
                path = joined(path, entry);
            }
            if (!found) continue;
            // One that another account could have put there is passed over: a farther one may still serve.
            std::string distrust = serverFileDistrust(directory, path);
            if (distrust.empty()) return path;
            if (refused && refused->empty()) *refused = std::move(distrust);
        }
        folder = folderAbove(folder);
    }
    return {};
}

}  // namespace

std::string findItemTable(std::string_view directory, std::string* refused) {
    return findAboveTree(directory, kItemPlaces, refused);
}

std::string findMonsterTable(std::string_view directory) {
    return findAboveTree(directory, kMonsterPlaces, nullptr);
}

std::string findGoldName(std::string_view directory) {
    const std::string setup = findAboveTree(directory, kSetupPlaces, nullptr);
    std::string bytes;
    // A setup file that cannot be read leaves the built-in name, as the classic engines have it.
    if (setup.empty() || !readServerFile(setup, kLargestSetupFile, bytes).empty()) return std::string(kDefaultGoldName);
    return goldNameOf(bytes);
}

std::variant<std::vector<std::string>, std::string> loadItemTable(std::string_view path) {
    return loadTableNames(path, kItemTableUnreadable);
}

std::variant<std::vector<std::string>, std::string> loadMonsterTable(std::string_view path) {
    return loadTableNames(path, kMonsterTableUnreadable);
}

std::string_view damageMessage(TableDamage damage) {
    switch (damage) {
        case TableDamage::truncated:
            return kTableTruncated;
        case TableDamage::badHeader:
            return kTableBadHeader;
        case TableDamage::badFields:
            return kTableBadFields;
        case TableDamage::noNameField:
            return kTableNoNameField;
        case TableDamage::badBlocks:
            return kTableBadBlocks;
        case TableDamage::countMismatch:
            return kTableCountMismatch;
        case TableDamage::badWorkbook:
            return kTableBadWorkbook;
    }
    return kTableBadHeader;
}
