#include "clean/item_table.h"

#include <array>
#include <initializer_list>

#include "clean/messages.h"
#include "clean/server_file_trust.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kTableName = "StdItems.DB";

// Where below a server folder the table stands, nearest layouts first.
const std::array<std::initializer_list<std::string_view>, 5> kPlaces = {{
    {"Mud2", "DB", kTableName},
    {"DBServer", kTableName},
    {"DBServer", "DB", kTableName},
    {"DB", kTableName},
    {kTableName},
}};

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

std::string unreadable(std::string_view path, std::string_view reason) {
    return gbkSentence(kItemTableUnreadable, {path, gbkSentence(reason)});
}

}  // namespace

std::string findItemTable(std::string_view directory, std::string* refused) {
    if (refused) refused->clear();
    std::string folder(directory);
    for (int level = 0; level <= kItemTableLevelsUp && !folder.empty(); ++level) {
        for (const auto& place : kPlaces) {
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

std::variant<std::vector<std::string>, std::string> loadItemTable(std::string_view path) {
    const std::size_t separator = lastPathSeparator(path);
    // "StdItems.DB" is in the current folder, "/StdItems.DB" in the root, "D:\\StdItems.DB" in D's root.
    const bool root = separator == 0 || (separator == 2 && path[1] == ':');
    const std::string folder =
        separator == std::string_view::npos ? std::string(".") : std::string(path.substr(0, separator + root));
    const SystemName name = systemNameOf(separator == std::string_view::npos ? path : path.substr(separator + 1));
    TreeError error = TreeError::none;
    const TreeDirectory directory = openTreeRoot(folder, error);
    TreeFile file;
    std::string bytes;
    if (!directory.isOpen() || !isEntryName(name) ||
        !readTreeFile(directory, name, file, bytes, error, kLargestItemTable))
        return unreadable(path, error == TreeError::tooBig ? reasonMessage(LeftAloneReason::tooBig)
                                                           : reasonMessage(LeftAloneReason::notLoaded));
    auto table = readItemTable(bytes);
    if (const auto* damage = std::get_if<TableDamage>(&table)) return unreadable(path, damageMessage(*damage));
    return std::move(std::get<ItemTable>(table).names);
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
    }
    return kTableBadHeader;
}
