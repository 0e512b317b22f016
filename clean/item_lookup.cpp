/*
 * Builds a suffix automaton over the item keys' bytes and answers two questions with it: whether a
 * piece occurs anywhere in the keys, and whether 【field】 does. Construction adds one byte at a
 * time and clones a state when an edge would join strings of different lengths. Lookups only
 * follow edges from state 0.
 */
#include "clean/item_lookup.h"

namespace {

constexpr std::string_view kKeyOpen = "\xA1\xBE";   // 【
constexpr std::string_view kKeyClose = "\xA1\xBF";  // 】

// Target of the state's edge for `byte`, or -1.
int edge(const ItemLookup::State& state, unsigned char byte) {
    // Edges are a small unsorted list scanned in order.
    for (const auto& [b, target] : state.next)
        if (b == byte) return target;
    return -1;
}

// Follows `piece` from `state`; -1 once an edge is missing.
int follow(const ItemLookup& lookup, int state, std::string_view piece) {
    for (char c : piece) {
        // After a missed edge, each remaining byte returns -1 at once without indexing states.
        if (state < 0) return -1;
        state = edge(lookup.states[state], static_cast<unsigned char>(c));
    }
    return state;
}

}  // namespace

ItemLookup buildItemLookup(std::string_view keys) {
    ItemLookup lookup;
    auto& states = lookup.states;
    states.reserve(2 * keys.size() + 1);  // an automaton of n bytes never has more than 2n states
    states.push_back({});
    int last = 0;
    for (char ch : keys) {
        const auto c = static_cast<unsigned char>(ch);
        const int cur = static_cast<int>(states.size());
        states.push_back({-1, states[last].length + 1, {}});
        int p = last;
        // Every suffix state that lacks an edge on c gets one to the new state. The walk stops at
        // the first state that already has one.
        while (p != -1 && edge(states[p], c) < 0) {
            states[p].next.emplace_back(c, cur);
            p = states[p].link;
        }
        if (p == -1) {
            states[cur].link = 0;
        } else if (const int q = edge(states[p], c); states[p].length + 1 == states[q].length) {
            states[cur].link = q;
        } else {
            // Otherwise q is split: the clone takes q's edges and link with the shorter length,
            // and edges to q along the suffix chain move to the clone.
            const int clone = static_cast<int>(states.size());
            states.push_back({states[q].link, states[p].length + 1, states[q].next});
            for (; p != -1 && edge(states[p], c) == q; p = states[p].link)
                for (auto& [b, target] : states[p].next)
                    if (b == c) target = clone;
            states[q].link = clone;
            states[cur].link = clone;
        }
        last = cur;
    }
    return lookup;
}

bool occursInKeys(const ItemLookup& lookup, std::string_view piece) {
    // The empty piece is refused here, since following no bytes from state 0 would succeed.
    return !piece.empty() && follow(lookup, 0, piece) >= 0;
}

bool isListedItem(const ItemLookup& lookup, std::string_view field) {
    return follow(lookup, follow(lookup, follow(lookup, 0, kKeyOpen), field), kKeyClose) >= 0;
}
