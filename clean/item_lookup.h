#pragma once

#include <array>
#include <cstdint>
#include <string>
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
    int afterOpen = -1;  // where 【 leads from state 0, where every line's lookup starts; -1 for nowhere
    // Whether 【 followed by the byte occurs in the keys: most fields fail on their first byte, here in one load.
    std::array<bool, 256> mayStartField{};

    // What the keys hold between each 【 and the first 】 after it. A field without 】 in it is listed exactly
    // when it is one of these, which a hash finds in one probe where the automaton walks byte by byte.
    // `fieldSlots` is open-addressed, its size a power of two. Without `hasFieldTable` (keys of many 【 and
    // few 】, whose fields add up to far more bytes than the keys) every field goes through the automaton.
    struct FieldSlot {
        std::uint32_t offset = 0;         // of the field in `keyBytes`
        std::uint32_t lengthPlusOne = 0;  // 0: the slot is empty
        std::uint32_t hash = 0;           // the high half of the field's hash, so most misses compare no bytes
    };
    std::string keyBytes;
    std::vector<FieldSlot> fieldSlots;
    bool hasFieldTable = false;
};

// Prepares the lookup of `keys` (itemKeys' bytes). "" gives a lookup in which nothing occurs.
ItemLookup buildItemLookup(std::string_view keys);

// True when `piece` occurs anywhere in the keys; "" never does (as TextBuffer::find gives -1 for it).
bool occursInKeys(const ItemLookup& lookup, std::string_view piece);

// True when "【" + field + "】" occurs anywhere in the keys: the line with this second field is dropped.
bool isListedItem(const ItemLookup& lookup, std::string_view field);
