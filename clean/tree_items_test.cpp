#include "clean/tree_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

std::vector<std::string> shown(const std::vector<TreeItem>& items) {
    std::vector<std::string> lines;
    for (const TreeItem& item : items)
        lines.push_back(item.name + " " + std::to_string(item.lines));
    return lines;
}

// The items the completion offers are those the drop lines name, counted, most named first: comments, group
// lines, free text and files that are no drop tables name none.
TEST(ItemsOfTree, CountsTheItemsTheDropLinesName) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n;1/100 苹果\r\n#CHILD 礼包\r\n(\r\n 1/10  金币 5\r\n)\r\n"));
    tree.write("sub/b.TXT", "1/5 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\n1/5 \xE9\x87\x91\xE5\xB8\x81\n");  // UTF-8
    tree.write("sub/c.txt", gbk("1/1 祝福油\r\n1/1\r\n1/1 \r\n"));
    tree.write("npc.txt", gbk("checkitem 苹果 1\r\n"));
    tree.write("notes.doc", gbk("1/1 苹果\r\n"));
    tree.write("bad.txt", gbk("1/1 苹果") + std::string(1, '\0'));
    EXPECT_EQ(shown(itemsOfTree(tree.root())), (std::vector<std::string>{gbk("祝福油 3"), gbk("金币 2")}));
    EXPECT_TRUE(itemsOfTree(tree.path("missing")).empty());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(itemsOfTree(tree.root(), stop.get_token()).empty());
}

}  // namespace
