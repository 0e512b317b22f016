#include "droptext/item_lookup.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::string_view kKeyOpen = "\xA1\xBE";   // 【
constexpr std::string_view kKeyClose = "\xA1\xBF";  // 】

// Target of the state's edge for `byte`, or -1.
int edge(const ItemLookup::State& state, unsigned char byte) {
    for (const auto& [b, target] : state.next)
        if (b == byte) return target;
    return -1;
}

// Follows `piece` from `state`; -1 once an edge is missing.
int follow(const ItemLookup& lookup, int state, std::string_view piece) {
    for (char c : piece) {
        if (state < 0) return -1;
        state = edge(lookup.states[state], static_cast<unsigned char>(c));
    }
    return state;
}

std::uint64_t fieldHash(std::string_view field) {
    std::uint64_t h = field.size() * 0x9E3779B97F4A7C15u;
    std::size_t i = 0;
    for (; field.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, field.data() + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    if (i < field.size()) std::memcpy(&tail, field.data() + i, field.size() - i);
    h = (h ^ tail) * 0x94D049BB133111EBu;
    return h ^ (h >> 29);
}

// The index of the slot that holds `field`, whose hash is `hash`, or of the empty one where it would go.
std::size_t fieldSlotIndex(const ItemLookup& lookup, std::string_view field, std::uint64_t hash) {
    const std::size_t mask = lookup.fieldSlots.size() - 1;
    const auto high = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const ItemLookup::FieldSlot& slot = lookup.fieldSlots[i];
        if (slot.lengthPlusOne == 0) return i;
        if (slot.hash == high && slot.lengthPlusOne - 1 == field.size() &&
            std::string_view(lookup.keyBytes).substr(slot.offset, field.size()) == field)
            return i;
    }
}

// Fills the field table, unless the fields would add up to more than a few times the keys' bytes.
void buildFieldTable(ItemLookup& lookup, std::string_view keys) {
    if (keys.size() >= UINT32_MAX) return;
    std::vector<std::pair<std::size_t, std::size_t>> fields;  // start and length
    const std::size_t budget = 8 * keys.size() + 4096;
    std::size_t spent = 0;
    for (std::size_t open = keys.find(kKeyOpen); open != std::string_view::npos; open = keys.find(kKeyOpen, open + 1)) {
        const std::size_t start = open + kKeyOpen.size();
        const std::size_t close = keys.find(kKeyClose, start);
        if (close == std::string_view::npos) break;  // no later 【 has a 】 after it either
        spent += close - start;
        if (spent > budget) return;
        fields.emplace_back(start, close - start);
    }
    lookup.keyBytes = std::string(keys);
    // At most a quarter full, so that a miss, the common answer, ends at an empty slot within a probe or two.
    lookup.fieldSlots.assign(std::bit_ceil(4 * fields.size() + 1), {});
    for (const auto& [start, length] : fields) {
        const std::string_view field = keys.substr(start, length);
        const std::uint64_t hash = fieldHash(field);
        ItemLookup::FieldSlot& slot = lookup.fieldSlots[fieldSlotIndex(lookup, field, hash)];
        if (slot.lengthPlusOne != 0) continue;  // listed twice
        slot = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length + 1),
                static_cast<std::uint32_t>(hash >> 32)};
    }
    lookup.hasFieldTable = true;
}

}  // namespace

ItemLookup buildItemLookup(std::string_view keys, const std::vector<std::size_t>& keySizes) {
    ItemLookup lookup;
    for (std::size_t start = 0; std::size_t size : keySizes) {
        lookup.itemStarts.push_back(start);
        start += size;
    }
    auto& states = lookup.states;
    states.reserve(2 * keys.size() + 1);  // an automaton of n bytes never has more than 2n states
    states.push_back({});
    int last = 0;
    for (char ch : keys) {
        const auto c = static_cast<unsigned char>(ch);
        const int cur = static_cast<int>(states.size());
        states.push_back({-1, states[last].length + 1, states[last].length, {}});
        int p = last;
        while (p != -1 && edge(states[p], c) < 0) {
            states[p].next.emplace_back(c, cur);
            p = states[p].link;
        }
        if (p == -1) {
            states[cur].link = 0;
        } else if (const int q = edge(states[p], c); states[p].length + 1 == states[q].length) {
            states[cur].link = q;
        } else {
            const int clone = static_cast<int>(states.size());
            states.push_back({states[q].link, states[p].length + 1, states[q].firstEnd, states[q].next});
            for (; p != -1 && edge(states[p], c) == q; p = states[p].link)
                for (auto& [b, target] : states[p].next)
                    if (b == c) target = clone;
            states[q].link = clone;
            states[cur].link = clone;
        }
        last = cur;
    }
    lookup.afterOpen = follow(lookup, 0, kKeyOpen);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        lookup.mayStartField[b] = follow(lookup, lookup.afterOpen, std::string_view(&byte, 1)) >= 0;
    }
    buildFieldTable(lookup, keys);
    return lookup;
}

bool occursInKeys(const ItemLookup& lookup, std::string_view piece) {
    return !piece.empty() && follow(lookup, 0, piece) >= 0;
}

namespace {

// Where the leftmost "【" + field + "】" begins in the keys, or npos.
std::size_t listedAt(const ItemLookup& lookup, std::string_view field) {
    constexpr std::size_t kNowhere = std::string_view::npos;
    if (!field.empty() && !lookup.mayStartField[static_cast<unsigned char>(field[0])]) return kNowhere;
    // 【F】 in the keys, F without 】: the 】 after F is the first after that 【, so F is in the table, which
    // keeps the leftmost such 【.
    if (lookup.hasFieldTable && field.find(kKeyClose) == std::string_view::npos) {
        const ItemLookup::FieldSlot& slot = lookup.fieldSlots[fieldSlotIndex(lookup, field, fieldHash(field))];
        return slot.lengthPlusOne == 0 ? kNowhere : slot.offset - kKeyOpen.size();
    }
    const int state = follow(lookup, follow(lookup, lookup.afterOpen, field), kKeyClose);
    if (state < 0) return kNowhere;
    const std::size_t matched = kKeyOpen.size() + field.size() + kKeyClose.size();
    return static_cast<std::size_t>(lookup.states[state].firstEnd) + 1 - matched;
}

}  // namespace

bool isListedItem(const ItemLookup& lookup, std::string_view field) {
    return listedAt(lookup, field) != std::string_view::npos;
}

int listedItem(const ItemLookup& lookup, std::string_view field) {
    const std::size_t at = listedAt(lookup, field);
    if (at == std::string_view::npos) return -1;
    const auto after = std::upper_bound(lookup.itemStarts.begin(), lookup.itemStarts.end(), at);
    return after == lookup.itemStarts.begin() ? 0 : static_cast<int>(after - lookup.itemStarts.begin()) - 1;
}

ItemLookup lookupOfItems(const std::vector<std::string>& items) {
    std::string keys;
    std::vector<std::size_t> keySizes;
    for (const std::string& item : items) {
        keys.append(kKeyOpen).append(item).append(kKeyClose);
        keySizes.push_back(kKeyOpen.size() + item.size() + kKeyClose.size());
    }
    return buildItemLookup(keys, keySizes);
}
