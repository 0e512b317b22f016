#include "clean/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clean/request.h"
#include "clean/run_clean.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// One character added, missing or different, by GBK character (a two-byte character is one), with full-width
// ASCII and letter case folded; anything further is no suggestion.
TEST(OneCharacterApart, ComparesByCharacterFoldingWidthAndCase) {
    struct Case {
        const char* a;
        const char* b;
        bool near;
    };
    const Case cases[] = {
        {"祝福由", "祝福油", true},        // one different
        {"祝福", "祝福油", true},          // one missing at the end
        {"福油", "祝福油", true},          // one missing at the start
        {"超级祝福油", "超祝福油", true},  // one missing inside
        {"祝油", "祝福油", true},
        {"祝由", "祝福油", false},             // two apart
        {"金创药(小)", "金创药（小）", true},  // full-width brackets are the ASCII ones
        {"金创药(小)", "金创药【小】", false},
        {"ＨＰ药", "hp药", true},  // width and case only
        {"ＨＰ药水", "hp药", true},
        {"ＨＰ大药水", "hp药", false},
        {"Hp药", "hP药", true},
        // "鞋" is D0 AC, "泻" D0 BA: a byte apart is a character apart, never half of one.
        {"鞋子", "泻子", true},
        {"", "a", true},
        {"", "祝福", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        EXPECT_EQ(oneCharacterApart(gbk(c.a), gbk(c.b)), c.near);
        EXPECT_EQ(oneCharacterApart(gbk(c.b), gbk(c.a)), c.near);
    }
}

TEST(SuggestNames, OffersTheTreesMostUsedNamesThenTheTables) {
    const std::vector<TreeItem> tree = {{gbk("祝福油"), 12}, {gbk("祝福水"), 1}, {gbk("金币"), 40}, {gbk("hp药"), 3}};
    const std::vector<std::string> table = {gbk("祝福油"), gbk("祝福酒"), gbk("HP药"), gbk("银条")};
    const std::vector<ItemSuggestion> found =
        suggestNames({gbk("祝福由"), gbk("金条"), gbk("ＨＰ药"), gbk("铜矿")}, tree, table);
    ASSERT_EQ(found.size(), 3u) << "铜矿 has no neighbour";
    EXPECT_EQ(found[0].item, gbk("祝福由"));
    EXPECT_EQ(found[0].names, (std::vector<std::string>{gbk("祝福油"), gbk("祝福水"), gbk("祝福酒")}));
    EXPECT_EQ(found[1].item, gbk("金条"));
    EXPECT_EQ(found[1].names, (std::vector<std::string>{gbk("金币"), gbk("银条")}));
    // The same name in another width or case is the likeliest of all.
    EXPECT_EQ(found[2].names, (std::vector<std::string>{gbk("hp药"), gbk("HP药")}));
}

// A run that finds nothing for a misspelt item says which names are near it, from the tree and the table.
TEST(SuggestNames, ARunNamesTheNearestItemsOfTheTree) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n1/10 金币\r\n"));
    tree.write("b.txt", gbk("1/100 祝福油\r\n"));
    const auto request = makeCleanRequest({tree.root(), gbk("祝福由|金币|铜矿")}, {}, JobOptions{.dryRun = true});
    ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
    struct : JobSink {
    } sink;
    const JobResult result = runClean(std::get<CleanRequest>(request), sink);
    ASSERT_EQ(result.suggestions.size(), 1u);
    EXPECT_EQ(result.suggestions[0].item, gbk("祝福由"));
    EXPECT_EQ(result.suggestions[0].names, (std::vector<std::string>{gbk("祝福油")}));
}

}  // namespace
