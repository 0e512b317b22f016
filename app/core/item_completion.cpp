#include "app/core/item_completion.h"

#include <unordered_set>
#include <variant>

#include "clean/item_table.h"
#include "clean/request.h"
#include "sys/codepage.h"

namespace {

bool isSeparator(char16_t c) {
    return c == u'|' || c == u'｜' || c == u'\r' || c == u'\n' || c == u' ' || c == u'\t';
}

// Adds, after the tree's own, the names of the server's item table that no drop line names (with 0 lines): what
// the server knows may be added to a tree, and a name typed from it is known to be right.
void addTableItems(const std::string& location, std::vector<TreeItem>& items) {
    const std::string table = findItemTable(location);
    if (table.empty()) return;
    const auto names = loadItemTable(table);
    const auto* loaded = std::get_if<std::vector<std::string>>(&names);
    if (!loaded) return;
    std::unordered_set<std::string> seen;
    for (const TreeItem& item : items)
        seen.insert(item.name);
    for (const std::string& name : *loaded)
        if (!name.empty() && seen.insert(name).second) items.push_back({name, 0});
}

}  // namespace

ItemPiece lastItemPiece(std::u16string_view typed) {
    std::size_t start = typed.size();
    while (start > 0 && !isSeparator(typed[start - 1]))
        --start;
    while (start < typed.size() && typed[start] == u'　')
        ++start;
    return {start, typed.substr(start)};
}

std::u16string withLastPiece(std::u16string_view typed, std::u16string_view item) {
    return std::u16string(typed.substr(0, lastItemPiece(typed).start)) + std::u16string(item);
}

std::vector<CompletionEntry> completionEntries(const std::vector<TreeItem>& items) {
    std::vector<CompletionEntry> entries;
    entries.reserve(items.size());
    for (const TreeItem& item : items) {
        std::u16string name = gbkToUtf16(item.name);
        std::u16string shown = name + u"（";
        if (item.lines == 0) {
            shown += u"物品库）";
        } else {
            for (const char c : std::to_string(item.lines))
                shown += static_cast<char16_t>(c);
            shown += u" 行）";
        }
        entries.push_back({std::move(name), std::move(shown)});
    }
    return entries;
}

TreeItemGatherer::~TreeItemGatherer() {
    worker_.request_stop();
}

void TreeItemGatherer::gather(std::u16string_view typedDirectory, const std::filesystem::path& programDir) {
    unsigned generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        finished_.reset();  // an earlier tree's items are no longer wanted
    }
    // The one before is stopped and joined here: it stops between two files.
    worker_ =
        std::jthread([this, generation, typed = utf16ToGbk(typedDirectory, '\xFF'), programDir](std::stop_token stop) {
            // The directory as a run would take it (opening it may wait on a slow disk: not on the window's thread);
            // the items text only has to pass the request's checks.
            const auto request = makeCleanRequest({typed, "x"}, programDir, {});
            const auto* clean = std::get_if<CleanRequest>(&request);
            std::vector<TreeItem> items = clean ? itemsOfTree(clean->location, stop) : std::vector<TreeItem>();
        if (clean && !stop.stop_requested()) addTableItems(clean->location, items);
        if (stop.stop_requested()) return;
            {
                std::lock_guard lock(mutex_);
                if (generation != generation_) return;
                finished_ = std::move(items);
            }
            if (ready_) ready_();
        });
}

std::optional<std::vector<TreeItem>> TreeItemGatherer::take() {
    std::lock_guard lock(mutex_);
    std::optional<std::vector<TreeItem>> items = std::move(finished_);
    finished_.reset();
    return items;
}
