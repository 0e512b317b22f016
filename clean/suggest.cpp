#include "clean/suggest.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace {

// One GBK character as compared: ASCII letters lower case, the full-width forms of ASCII (A3A1 to A3FE, and
// the full-width space A1A1) as their half-width character.
std::vector<std::uint16_t> folded(std::string_view text) {
    std::vector<std::uint16_t> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint16_t c = lead;
        if (lead >= 0x81 && i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
                c = static_cast<std::uint16_t>(trail - 0x80);
            } else if (lead == 0xA1 && trail == 0xA1) {
                c = ' ';
            } else {
                c = static_cast<std::uint16_t>(lead << 8 | trail);
            }
            i += 2;
        } else {
            ++i;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<std::uint16_t>(c + 0x20);
        characters.push_back(c);
    }
    return characters;
}

bool withinOne(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    const std::vector<std::uint16_t>& longer = a.size() >= b.size() ? a : b;
    const std::vector<std::uint16_t>& shorter = a.size() >= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1) return false;
    std::size_t front = 0;
    while (front < shorter.size() && longer[front] == shorter[front])
        ++front;
    if (front == shorter.size()) return true;  // equal, or one added at the end
    // Past the first difference the rest must agree: after one changed character, or one left out of `shorter`.
    const std::size_t skip = longer.size() == shorter.size() ? 1 : 0;
    return std::equal(shorter.begin() + static_cast<std::ptrdiff_t>(front + skip), shorter.end(),
                      longer.begin() + static_cast<std::ptrdiff_t>(front + 1));
}

}  // namespace

bool oneCharacterApart(std::string_view a, std::string_view b) {
    return withinOne(folded(a), folded(b));
}

std::vector<ItemSuggestion> suggestNames(const std::vector<std::string>& items, const std::vector<TreeItem>& treeItems,
                                         const std::vector<std::string>& tableNames) {
    std::vector<ItemSuggestion> suggestions;
    for (const std::string& item : items) {
        const std::vector<std::uint16_t> wanted = folded(item);
        // (differs by more than width or case, lines naming it negated, name)
        std::vector<std::tuple<bool, int, std::string>> found;
        const auto consider = [&](const std::string& name, int lines) {
            if (name == item || name.empty()) return;
            const std::vector<std::uint16_t> candidate = folded(name);
            if (!withinOne(wanted, candidate)) return;
            for (const auto& known : found)
                if (std::get<2>(known) == name) return;
            found.emplace_back(candidate != wanted, -lines, name);
        };
        for (const TreeItem& treeItem : treeItems)
            consider(treeItem.name, treeItem.lines);
        for (const std::string& name : tableNames)
            consider(name, 0);
        if (found.empty()) continue;
        std::stable_sort(found.begin(), found.end());
        ItemSuggestion suggestion{item, {}};
        for (std::size_t i = 0; i < found.size() && i < kSuggestionsShown; ++i)
            suggestion.names.push_back(std::get<2>(found[i]));
        suggestions.push_back(std::move(suggestion));
    }
    return suggestions;
}
