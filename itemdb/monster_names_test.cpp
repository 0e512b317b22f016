/*
 * Checks MonsterNames on small tables of GBK-encoded names. Lookups ignore ASCII letter case only.
 * nearTo gives the table's name that is exactly one character away, or an empty string when the
 * name is the monster itself, is two characters off or has nothing near.
 */
#include "itemdb/monster_names.h"

#include <gtest/gtest.h>

#include "testsupport/gbk.h"

namespace {

TEST(MonsterNames, KnowsTheTablesMonstersInAnyAsciiCase) {
    const MonsterNames monsters({gbk("骷髅精灵"), "Skeleton", gbk("鸡")});
    EXPECT_TRUE(monsters.has(gbk("骷髅精灵")));
    EXPECT_TRUE(monsters.has("SKELETON"));
    EXPECT_FALSE(monsters.has(gbk("骷髅")));
    EXPECT_FALSE(monsters.has(""));
}

TEST(MonsterNames, NamesTheMonsterOneCharacterAway) {
    const MonsterNames monsters({gbk("骷髅精灵"), gbk("鸡"), "Skeleton"});
    const struct {
        const char* name;
        std::string file;
        std::string want;
    } cases[] = {
        {"one character changed", gbk("骷髅精鹰"), gbk("骷髅精灵")},
        {"one character more", gbk("骷髅精灵王"), gbk("骷髅精灵")},
        {"one character less", gbk("骷髅灵"), gbk("骷髅精灵")},
        {"the monster itself is no near name", gbk("鸡"), ""},
        {"two characters away", gbk("骷髅"), ""},
        {"ASCII case aside", "skeletons", "Skeleton"},
        {"nothing near", gbk("半兽人"), ""},
    };
    // All cases share one EXPECT_EQ, so SCOPED_TRACE tags any failure with the case's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monsters.nearTo(c.file), c.want);
    }
}

}  // namespace
