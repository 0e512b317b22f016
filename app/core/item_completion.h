#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clean/tree_items.h"

// The completion of the item box from the items the tree's drop lines name, shared by both windows.

// The piece of the item box that completion completes: what follows the last separator ("|", "｜", a line break,
// a space or TAB), without the full-width spaces before it. u"祝福油|超级" → start 4, text 超级.
struct ItemPiece {
    std::size_t start = 0;
    std::u16string_view text;
};
ItemPiece lastItemPiece(std::u16string_view typed);

// `typed` with its last piece replaced by `item`: (u"祝福油|超级", u"超级祝福油") → u"祝福油|超级祝福油".
std::u16string withLastPiece(std::u16string_view typed, std::u16string_view item);

// What the completion offers for an item: the name, and the name with how many lines name it
// ("祝福油（12 行）"), or "（物品库）" for a name only the server's item table holds (lines 0), for the list.
struct CompletionEntry {
    std::u16string name;
    std::u16string shown;
};
std::vector<CompletionEntry> completionEntries(const std::vector<TreeItem>& items);

// Gathers the items of the tree that a directory box names, then the names of the server's item table found
// above it (findItemTable) that no drop line names, off the window's thread: each gather stops and
// replaces the one before it, so that typing never waits. `ready` is called on the gathering thread when a
// gather has finished, for the shell to wake its own thread and take() the items there.
class TreeItemGatherer {
public:
    explicit TreeItemGatherer(std::function<void()> ready) : ready_(std::move(ready)) {}
    ~TreeItemGatherer();
    TreeItemGatherer(const TreeItemGatherer&) = delete;
    TreeItemGatherer& operator=(const TreeItemGatherer&) = delete;

    // Starts gathering the items of the directory typed (relative to `programDir` as a run takes it).
    void gather(std::u16string_view typedDirectory, const std::filesystem::path& programDir);
    // The items of the latest gather to finish, once; nothing when none finished since the last take.
    std::optional<std::vector<TreeItem>> take();

private:
    std::function<void()> ready_;
    std::mutex mutex_;
    std::optional<std::vector<TreeItem>> finished_;
    unsigned generation_ = 0;
    std::jthread worker_;  // last: stopped and joined before the rest goes
};
