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
        int firstEnd = -1;  // where the first occurrence of this state's pieces ends in the keys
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

    // Where each item's key begins in the keys, in order: a match is the item whose key holds its start.
    std::vector<std::size_t> itemStarts;
};

// Prepares the lookup of `keys` ("【" + item + "】" for each item, one after another), made of the items'
// keys of the sizes `keySizes` in order.
// "" gives a lookup in which nothing occurs.
ItemLookup buildItemLookup(std::string_view keys, const std::vector<std::size_t>& keySizes = {});

// The lookup of the items (GBK) in order: each item's key is "【" + item + "】".
ItemLookup lookupOfItems(const std::vector<std::string>& items);

// True when `piece` occurs anywhere in the keys; "" never does.
bool occursInKeys(const ItemLookup& lookup, std::string_view piece);

// True when "【" + field + "】" occurs anywhere in the keys: the line with this second field is dropped.
bool isListedItem(const ItemLookup& lookup, std::string_view field);

// The item whose key holds the start of the leftmost occurrence of "【" + field + "】" in the keys, counted
// from 0, or -1 when it occurs nowhere. With the keys 【【活动】礼包】 a line of 活动 counts for 【活动】礼包.
int listedItem(const ItemLookup& lookup, std::string_view field);
