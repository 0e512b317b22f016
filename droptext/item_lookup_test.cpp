#include "droptext/item_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testsupport/gbk.h"

namespace {

const std::string kOpen = "\xA1\xBE";   // 【
const std::string kClose = "\xA1\xBF";  // 】

TEST(ItemLookup, AnswersLikeTheConcatenatedSearch) {
    struct Case {
        const char* name;
        std::string keys;
        std::string field;
        bool listed;
    };
    const Case cases[] = {
        {"a listed item", gbk("【祝福油】【超级祝福油】"), gbk("祝福油"), true},
        {"the second listed item", gbk("【祝福油】【超级祝福油】"), gbk("超级祝福油"), true},
        {"a part of an item is no key", gbk("【超级祝福油】"), gbk("超级"), false},
        {"an item not listed", gbk("【祝福油】"), gbk("苹果"), false},
        {"a key inside a longer item", gbk("【【活动】礼包】"), gbk("活动"), true},
        {"case tells Sword from SWORD", gbk("【Sword】"), "SWORD", false},
        {"the exact case", gbk("【Sword】"), "Sword", true},
        {"the empty field only where 【】 stands", gbk("【a】【b】"), "", false},
        {"【】 across two keys", gbk("【】【b】"), "", true},
        {"a key across the seam of two items", gbk("【a】【b】"), gbk("a】【b"), true},
        {"nothing is listed in empty keys", "", "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isListedItem(buildItemLookup(c.keys), c.field), c.listed);
    }
}

// A removed line counts for the item whose key holds the start of the first "【" + field + "】" in the keys.
TEST(ItemLookup, TellsWhichItemAFieldCountsFor) {
    const std::vector<std::string> items = {gbk("祝福油"), gbk("【活动】礼包"), gbk("活动"), "a", "b"};
    std::string keys;
    std::vector<std::size_t> sizes;
    for (const auto& item : items) {
        keys += kOpen + item + kClose;
        sizes.push_back(kOpen.size() + item.size() + kClose.size());
    }
    const ItemLookup lookup = buildItemLookup(keys, sizes);
    const struct {
        const char* name;
        std::string field;
        int item;
    } cases[] = {
        {"an item of its own", gbk("祝福油"), 0},
        {"inside an earlier item wins over an item of its own", gbk("活动"), 1},
        {"the longer item", gbk("【活动】礼包"), 1},
        {"across two keys, for the key it starts in", "a" + kClose + kOpen + "b", 3},
        {"nowhere", gbk("金条"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listedItem(lookup, c.field), c.item);
    }
}

// A thousand items, every answer compared with a plain search of the keys for "【field】", and each match's
// item with the key that holds where that search's match begins.
void expectAgreesWithFind(const std::vector<std::string>& alphabet) {
    std::mt19937 random(20240611);
    auto pick = [&](int maxParts) {
        std::string s;
        const int n = std::uniform_int_distribution<int>(0, maxParts)(random);
        for (int i = 0; i < n; ++i)
            s += alphabet[random() % alphabet.size()];
        return s;
    };
    std::string keys;
    std::vector<std::string> items;
    std::vector<std::size_t> keySizes;
    std::vector<std::size_t> keyEnds;
    for (int i = 0; i < 1000; ++i) {
        items.push_back(pick(6));
        keys += kOpen + items.back() + kClose;
        keySizes.push_back(kOpen.size() + items.back().size() + kClose.size());
        keyEnds.push_back(keys.size());
    }
    const ItemLookup lookup = buildItemLookup(keys, keySizes);
    int listed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string field;
        switch (i % 3) {
            case 0:  // a listed item
                field = items[random() % items.size()];
                break;
            case 1: {  // any slice of the keys
                const std::size_t from = random() % keys.size();
                field = keys.substr(from, random() % 12);
                break;
            }
            default:
                field = pick(5);
        }
        const std::string key = kOpen + field + kClose;
        const std::size_t found = keys.find(key);
        const bool expected = found != std::string::npos;
        ASSERT_EQ(isListedItem(lookup, field), expected) << hexBytes(field);
        const int item =
            expected ? static_cast<int>(std::upper_bound(keyEnds.begin(), keyEnds.end(), found) - keyEnds.begin()) : -1;
        ASSERT_EQ(listedItem(lookup, field), item) << hexBytes(field);
        ASSERT_EQ(occursInKeys(lookup, field), keys.find(field) != std::string::npos && !field.empty())
            << hexBytes(field);
        listed += expected;
    }
    EXPECT_GT(listed, 6000);  // both answers were exercised
    EXPECT_LT(listed, 20000);
}

// A tiny alphabet makes pieces match in many places, part-way and across keys; a wide one gives many
// distinct fields, as real item lists do.
TEST(ItemLookup, AgreesWithFindOverAThousandItems) {
    std::vector<std::string> wide = {"a", "1", "\xA1\xBE", "\xA1\xBF", "\xA1"};
    const std::string names = "金木水火土风雷电光暗龙虎凤鹤天地玄黄宇宙洪荒日月星辰山河湖海剑刀枪戟斧钺钩叉盔甲";
    for (std::size_t i = 0; i < names.size(); i += 3)  // each of these characters is 3 bytes of UTF-8
        wide.push_back(gbk(names.substr(i, 3)));
    const struct {
        const char* name;
        std::vector<std::string> alphabet;
    } cases[] = {
        {"tiny alphabet", {"a", "b", "\xA1\xBE", "\xA1\xBF", "\xA1", "\xD7\xA3", "\xB8\xA3", "A"}},
        {"wide alphabet", wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectAgreesWithFind(c.alphabet);
    }
}

// Keys of many 【 and few 】 hold more fields than bytes: the lookup must give the same answers without
// spending time and memory on each.
TEST(ItemLookup, KeysOfManyOpeningBracketsAnswerLikeTheSearch) {
    std::string keys;
    for (int i = 0; i < 3000; ++i)
        keys += kOpen + (i % 7 == 0 ? "a" : "");
    keys += "b" + kClose + kOpen + "c" + kClose;
    const ItemLookup lookup = buildItemLookup(keys);
    for (const std::string& field : {std::string("b"), "a" + kOpen + "b", kOpen + kOpen + "b", std::string("c"),
                                     std::string("a"), "b" + kClose + kOpen + "c", std::string(""), kOpen}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(isListedItem(lookup, field), keys.find(kOpen + field + kClose) != std::string::npos);
    }
}

}  // namespace
