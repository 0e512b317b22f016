#include "clean/tree_items.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "clean/rewrite.h"
#include "clean/run_record.h"
#include "clean/walk.h"
#include "droptext/drop_text.h"
#include "sys/tree.h"

namespace {

struct Gathering {
    std::unordered_map<std::string, int> counts;
    std::string bytes;
    std::vector<FileStamp> skipped;  // the run records' folders: their copies are no part of the tree
    std::stop_token stop;
};

void gatherItems(const TreeDirectory& folder, Gathering& gathering) {
    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    if (!listDirectory(folder, entries, error)) return;
    for (const TreeEntry& entry : entries) {
        if (gathering.stop.stop_requested()) return;
        if (entry.kind == EntryKind::directory) {
            const TreeDirectory below = openSubdirectory(folder, entry.systemName, error);
            if (!below.isOpen() || std::find(gathering.skipped.begin(), gathering.skipped.end(),
                                             directoryIdentity(below)) != gathering.skipped.end())
                continue;
            gatherItems(below, gathering);
        } else if (entry.kind == EntryKind::file && isDropFileName(entry.name)) {
            TreeFile file;
            if (!readTreeFile(folder, entry.systemName, file, gathering.bytes, error, kLargestDropFile)) continue;
            forEachDropLine(gathering.bytes, [&](int, const DropLineParts& line) {
                if (line.item && !line.item->empty()) ++gathering.counts[std::string(*line.item)];
            });
        }
    }
}

}  // namespace

std::vector<TreeItem> itemsOfTree(const std::string& location, std::stop_token stop) {
    TreeError error = TreeError::none;
    const TreeDirectory root = openTreeRoot(location, error);
    if (!root.isOpen()) return {};
    Gathering gathering;
    gathering.skipped = recordFolderIdentities();
    gathering.stop = stop;
    gatherItems(root, gathering);
    std::vector<TreeItem> items;
    items.reserve(gathering.counts.size());
    for (auto& [name, lines] : gathering.counts)
        items.push_back({name, lines});
    std::sort(items.begin(), items.end(), [](const TreeItem& a, const TreeItem& b) {
        return a.lines != b.lines ? a.lines > b.lines : a.name < b.name;
    });
    return items;
}
