#include "droptext/item_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "testsupport/gbk.h"

namespace {

// Items are a set: a field is listed only when it equals an item, and counts for that item's first place.
TEST(ItemLookup, AFieldIsListedOnlyWhenItEqualsAnItem) {
    const std::vector<std::string> items = {gbk("祝福油"), gbk("超级祝福油"), gbk("【VIP】金币"),
                                            "Sword",       gbk("祝福油"),     gbk("【活动】礼包")};
    const ItemLookup lookup = lookupOfItems(items);
    const struct {
        const char* name;
        std::string field;
        int item;
    } cases[] = {
        {"a listed item", gbk("祝福油"), 0},
        {"the second listed item", gbk("超级祝福油"), 1},
        {"an item with brackets in it", gbk("【VIP】金币"), 2},
        {"a part of an item in brackets is no item", "VIP", -1},
        {"a part of an item up to its bracket is no item", gbk("【VIP"), -1},
        {"a part of an item is no item", gbk("超级"), -1},
        {"an item inside another's brackets is no item", gbk("活动"), -1},
        {"the exact case", "Sword", 3},
        {"case tells Sword from SWORD", "SWORD", -1},
        {"an item listed twice counts for its first place", gbk("祝福油"), 0},
        {"the empty field names no item", "", -1},
        {"an item not listed", gbk("苹果"), -1},
        {"two items joined are no item", gbk("祝福油超级祝福油"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listedItem(lookup, c.field), c.item);
        EXPECT_EQ(isListedItem(lookup, c.field), c.item >= 0);
    }
    EXPECT_EQ(listedItem(lookupOfItems({}), "a"), -1);
    EXPECT_EQ(listedItem(lookupOfItems({""}), ""), -1);
}

// A thousand items from a tiny alphabet (so that fields share their first bytes and their hashes' slots)
// and from a wide one, every answer compared with a plain map of the items to their first place.
TEST(ItemLookup, AgreesWithAMapOverAThousandItems) {
    std::vector<std::string> wide = {"a", "1", "\xA1\xBE", "\xA1\xBF", "\xA1"};
    const std::string names = "金木水火土风雷电光暗龙虎凤鹤天地玄黄宇宙洪荒日月星辰山河湖海剑刀枪戟斧钺钩叉盔甲";
    for (std::size_t i = 0; i < names.size(); i += 3)  // each of these characters is 3 bytes of UTF-8
        wide.push_back(gbk(names.substr(i, 3)));
    const struct {
        const char* name;
        std::vector<std::string> alphabet;
    } cases[] = {
        {"tiny alphabet", {"a", "b", "\xA1\xBE", "\xA1\xBF", "\xD7\xA3"}},
        {"wide alphabet", wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(20240611);
        auto pick = [&](int maxParts) {
            std::string s;
            const int n = std::uniform_int_distribution<int>(0, maxParts)(random);
            for (int i = 0; i < n; ++i)
                s += c.alphabet[random() % c.alphabet.size()];
            return s;
        };
        std::vector<std::string> items;
        std::map<std::string, int> firstPlace;
        for (int i = 0; i < 1000; ++i) {
            items.push_back(pick(6));
            if (!items.back().empty()) firstPlace.emplace(items.back(), i);
        }
        const ItemLookup lookup = lookupOfItems(items);
        int listed = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::string field = i % 2 == 0 ? items[random() % items.size()] : pick(7);
            const auto place = firstPlace.find(field);
            const int want = place == firstPlace.end() ? -1 : place->second;
            ASSERT_EQ(listedItem(lookup, field), want) << hexBytes(field);
            listed += want >= 0;
        }
        EXPECT_GT(listed, 5000);  // both answers were exercised
        EXPECT_LT(listed, 20000);
    }
}

}  // namespace
