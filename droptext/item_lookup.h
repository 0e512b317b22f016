#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The listed items, prepared once per job so that each drop line's item is judged in one hash probe, however
// many items are listed. Items are a set: a field is listed only when it equals an item byte for byte, so no
// item matches inside another (with 【VIP】金币 listed, neither VIP nor 【VIP is).
struct ItemLookup {
    struct Slot {
        std::uint32_t offset = 0;         // of the item in `itemBytes`
        std::uint32_t lengthPlusOne = 0;  // 0: the slot is empty
        std::uint32_t hash = 0;           // the high half of the item's hash, so most misses compare no bytes
        std::int32_t item = 0;            // its index among the items
    };
    std::string itemBytes;    // the items one after another
    std::vector<Slot> slots;  // open-addressed, a power of two in size, at most a quarter full
    // Whether an item begins with the byte: most fields are not listed, and fail here in one load.
    std::array<bool, 256> mayStart{};
};

// The lookup of the items (GBK) in order; an item listed twice counts for its first place, and "" is never
// listed (no request holds it, and a line's empty field names no item).
ItemLookup lookupOfItems(const std::vector<std::string>& items);

// The index of the item that equals `field`, or -1. With {祝福油, 超级祝福油}: 超级祝福油 → 1, 祝福 → -1.
int listedItem(const ItemLookup& lookup, std::string_view field);

inline bool isListedItem(const ItemLookup& lookup, std::string_view field) {
    return listedItem(lookup, field) >= 0;
}
