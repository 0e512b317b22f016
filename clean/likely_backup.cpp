/*
 * Finds subfolders that look like copies of the top-level drop tables. likelyBackups lowercases
 * the top level's drop-table file names into a set, then counts how many files in each
 * non-excluded subfolder carry one of those names. It keeps a subfolder when the count reaches
 * both kLeastRepeated and half the set's size. likelyBackupWarning turns one result into a GBK
 * sentence.
 */
#include "clean/likely_backup.h"

#include <algorithm>
#include <unordered_set>

#include "clean/exclusion.h"
#include "clean/messages.h"
#include "clean/walk.h"
#include "sys/tree.h"

namespace {

// Only the bytes 'A' to 'Z' change; every other byte, including those of GBK characters, is copied
// as it is.
std::string lowerAscii(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return name;
}

}  // namespace

std::vector<LikelyBackup> likelyBackups(std::string_view location, const std::vector<std::string>& exclude) {
    TreeError error = TreeError::none;
    const TreeDirectory top = openTreeRoot(location, error);
    std::vector<TreeEntry> entries;
    if (!top.isOpen() || !listDirectory(top, entries, error)) return {};
    std::unordered_set<std::string> names;
    for (const TreeEntry& entry : entries)
        if (entry.kind == EntryKind::file && isDropFileName(entry.name)) names.insert(lowerAscii(entry.name));
    std::vector<LikelyBackup> found;
    // Names differing only in case count once. With fewer than three distinct names at the top, no
    // subfolder is looked at.
    if (names.size() < static_cast<std::size_t>(kLeastRepeated)) return found;
    for (const TreeEntry& entry : entries) {
        if (entry.kind != EntryKind::directory) continue;
        if (std::any_of(exclude.begin(), exclude.end(),
                        [&](const std::string& pattern) { return globMatches(pattern, entry.name); }))
            continue;
        const TreeDirectory below = openSubdirectory(top, entry.systemName, error);
        std::vector<TreeEntry> inside;
        if (!below.isOpen() || !listDirectory(below, inside, error)) continue;
        int repeated = 0;
        for (const TreeEntry& file : inside)
            repeated += file.kind == EntryKind::file && names.contains(lowerAscii(file.name));
        // Example: 374 distinct top names; a subfolder with 187 matching files passes because 187
        // × 2 = 374. One with 186 fails. Subfolders that cannot be opened or listed were skipped
        // above.
        if (repeated >= kLeastRepeated && static_cast<std::size_t>(repeated) * 2 >= names.size())
            found.push_back({entry.name, repeated});
    }
    return found;
}

std::string likelyBackupWarning(const LikelyBackup& backup) {
    return gbkSentence(kLikelyBackup, {backup.name, std::to_string(backup.repeated)});
}
