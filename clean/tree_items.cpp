/*
 * Gathers the item names of the drop lines under a folder, and how many lines name each, reading
 * the tree only. A read-only walk calls back for each entry, skipping the folders
 * recordFolderIdentities gives and the excluded entries. The callback reads each file into one
 * shared buffer and counts every non-empty item in a map, which is then sorted into the result.
 */
#include "clean/tree_items.h"

#include <algorithm>
#include <unordered_map>

#include "clean/read_walk.h"
#include "clean/rewrite.h"
#include "clean/run_record.h"
#include "droptext/drop_text.h"
#include "sys/tree.h"

std::vector<TreeItem> itemsOfTree(const std::string& location, std::stop_token stop,
                                  const std::vector<std::string>& exclude) {
    TreeError error = TreeError::none;
    const TreeDirectory root = openTreeRoot(location, error);
    if (!root.isOpen()) return {};
    std::unordered_map<std::string, int> counts;
    std::string bytes;
    ReadOnlyWalk walk;
    walk.skipped = recordFolderIdentities();
    walk.stop = stop;
    walk.excluded = excludeFilter(exclude, location);
    walk.dropFile = [&](const TreeDirectory& folder, const TreeEntry& entry, const std::string&) {
        TreeFile file;
        TreeError readError = TreeError::none;
        // Folders, links and files that fail to read or exceed kLargestDropFile add nothing.
        if (entry.kind != EntryKind::file ||
            !readTreeFile(folder, entry.systemName, file, bytes, readError, kLargestDropFile))
            return;
        forEachDropLine(bytes, [&](int, const DropLineParts& line) {
            if (line.item && !line.item->empty()) ++counts[std::string(*line.item)];
        });
    };
    walkReadOnly(root, location, walk);
    std::vector<TreeItem> items;
    items.reserve(counts.size());
    for (auto& [name, lines] : counts)
        items.push_back({name, lines});
    // Most lines come first, with ties ordered by name in byte order: counts B 3, A 2, C 3 give B
    // 3, C 3, A 2.
    std::sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) {
        return a.lines != b.lines ? a.lines > b.lines : a.name < b.name;
    });
    return items;
}
