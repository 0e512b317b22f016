#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clean/job.h"
#include "clean/tree_items.h"

// Did-you-mean for a listed item that no drop line names: the names of the tree and of the items table that are
// one character away from it. Names are GBK.

// At most this many names are offered for one item.
constexpr std::size_t kSuggestionsShown = 5;

// Whether `a` and `b` are at most one character apart (one added, missing or different), compared by GBK
// character with full-width ASCII taken as half-width and letters without case: 祝福由 ~ 祝福油, ＨＰ药 ~ hp药.
bool oneCharacterApart(std::string_view a, std::string_view b);

// For each of `items` in order that has any, the names of `treeItems` (as the drop lines name them) and of
// `tableNames` (the items table) one character away from it but not the very same bytes: those that differ in
// width or case only first, then the tree's by how many lines name them, then the table's, each once.
// ("祝福由", tree {祝福油 ×12}) → {祝福由: {祝福油}}.
std::vector<ItemSuggestion> suggestNames(const std::vector<std::string>& items, const std::vector<TreeItem>& treeItems,
                                         const std::vector<std::string>& tableNames);
