/*
 * Checks the GoldName lookup of the setup bytes, the case-blind gold name match and which gold
 * amounts drop anything.
 */
#include "itemdb/server_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/gbk.h"

namespace {

TEST(ServerSetup, GoldNameComesFromGoldNameOrIsBuiltIn) {
    const struct {
        const char* name;
        std::string setup;
        std::string want;
    } cases[] = {
        {"no setup values", "", gbk("金币")},
        {"no GoldName line", "[Setup]\r\nServerName=x\r\n", gbk("金币")},
        {"GoldName under its section", gbk("[Setup]\r\nGoldName=元宝币\r\nX=1\r\n"), gbk("元宝币")},
        {"key in another case, blanks around", " goldname =  Gold \r\n", "Gold"},
        {"an empty value keeps the built-in name", "GoldName=\r\n", gbk("金币")},
        {"the first of two", "GoldName=A\nGoldName=B\n", "A"},
        {"a longer key is another key", "GoldNameColor=5\r\n", gbk("金币")},
    };
    // Each case's name is traced, so a failure shows which setup text it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(goldNameOf(c.setup), c.want);
    }
}

TEST(ServerSetup, GoldIsKnownByNameWithoutLetterCase) {
    EXPECT_TRUE(isGoldName(gbk("金币"), kDefaultGoldName));
    EXPECT_TRUE(isGoldName("GOLD", "Gold"));
    EXPECT_FALSE(isGoldName(gbk("金币袋"), kDefaultGoldName));
    // An empty item is never gold, even when the gold name is empty too.
    EXPECT_FALSE(isGoldName("", ""));
}

TEST(ServerSetup, OnlyAnAmountOfTwoOrMoreDropsGold) {
    for (const char* amount : {"", "0", "1", "01", "x5", "-3", "2.5"})
        EXPECT_FALSE(goldAmountDrops(amount)) << amount;
    // The 20-digit amount passes because only its digits are looked at; it is never converted to a
    // number.
    for (const char* amount : {"2", "10", "0500", "99999999999999999999"})
        EXPECT_TRUE(goldAmountDrops(amount)) << amount;
}

}  // namespace
