#pragma once

#include <string_view>
#include <utility>
#include <vector>

// The item keys prepared once per job so that each drop-file line is judged in time linear in its key,
// however many items are listed. It gives exactly the answer of a byte-wise, case-sensitive search of
// the concatenated keys: with the keys 【【活动】礼包】, 【活动】 is listed too.
struct ItemLookup {
    // A suffix automaton of the keys' bytes: a piece occurs in the keys exactly when it can be followed
    // from state 0 along `next`.
    struct State {
        int link = -1;
        int length = 0;
        std::vector<std::pair<unsigned char, int>> next;
    };
    std::vector<State> states;
};

// Prepares the lookup of `keys` (itemKeys' bytes). "" gives a lookup in which nothing occurs.
ItemLookup buildItemLookup(std::string_view keys);

// True when `piece` occurs anywhere in the keys; "" never does (as TextBuffer::find gives -1 for it).
bool occursInKeys(const ItemLookup& lookup, std::string_view piece);

// True when "【" + field + "】" occurs anywhere in the keys: the line with this second field is dropped.
bool isListedItem(const ItemLookup& lookup, std::string_view field);
