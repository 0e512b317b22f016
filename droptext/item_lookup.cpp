/*
 * Builds a read-only open-addressed table over the items and answers exact byte-for-byte matches
 * with it. lookupOfItems copies each distinct non-empty item once into one byte string and records
 * in a slot its offset, its length, the high half of its hash and its first index. listedItem
 * rejects a field by its first byte, then searches with the same hash and the same slotIndex, so a
 * query walks the probe sequence that placed the item.
 */
#include "droptext/item_lookup.h"

#include <bit>
#include <cstring>

namespace {

// Eight bytes per step, then the 0 to 7 left over in a zeroed word; seeding with the length keeps
// "a" and "a\0" apart, whose last words are equal.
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
std::size_t slotIndex(const ItemLookup& lookup, std::string_view field, std::uint64_t hash) {
    // The mask needs a power-of-two size, and the loop ends only because some slot is always
    // empty, which the sizing in lookupOfItems keeps.
    const std::size_t mask = lookup.slots.size() - 1;
    const auto high = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const ItemLookup::Slot& slot = lookup.slots[i];
        if (slot.lengthPlusOne == 0) return i;
        if (slot.hash == high && slot.lengthPlusOne - 1 == field.size() &&
            std::string_view(lookup.itemBytes).substr(slot.offset, field.size()) == field)
            return i;
    }
}

}  // namespace

ItemLookup lookupOfItems(const std::vector<std::string>& items) {
    ItemLookup lookup;
    std::size_t total = 0;
    for (const std::string& item : items)
        total += item.size();
    lookup.itemBytes.reserve(total);
    // A miss, the common answer, ends at an empty slot within a probe or two.
    lookup.slots.assign(std::bit_ceil(4 * items.size() + 1), {});
    for (std::size_t index = 0; index < items.size(); ++index) {
        const std::string& item = items[index];
        if (item.empty()) continue;
        const std::uint64_t hash = fieldHash(item);
        ItemLookup::Slot& slot = lookup.slots[slotIndex(lookup, item, hash)];
        if (slot.lengthPlusOne != 0) continue;  // listed before
        slot = {static_cast<std::uint32_t>(lookup.itemBytes.size()), static_cast<std::uint32_t>(item.size() + 1),
                static_cast<std::uint32_t>(hash >> 32), static_cast<std::int32_t>(index)};
        lookup.itemBytes += item;
        // Only stored items mark their first byte, so an empty or duplicate item adds nothing
        // here.
        lookup.mayStart[static_cast<unsigned char>(item[0])] = true;
    }
    return lookup;
}

int listedItem(const ItemLookup& lookup, std::string_view field) {
    // Testing for empty first keeps field[0] from being read on "".
    if (field.empty() || !lookup.mayStart[static_cast<unsigned char>(field[0])]) return -1;
    const ItemLookup::Slot& slot = lookup.slots[slotIndex(lookup, field, fieldHash(field))];
    // A duplicate never takes a slot, so the index found is always the item's first place.
    return slot.lengthPlusOne == 0 ? -1 : slot.item;
}
