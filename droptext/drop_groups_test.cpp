#include "droptext/drop_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/gbk.h"

namespace {

struct GroupCase {
    const char* name;
    std::string text;
    std::vector<int> dropped;
    std::vector<int> want;
};

TEST(EmptiedGroups, NamesTheChildLineOfEachGroupLeftWithoutALine) {
    const std::string group = gbk("#CHILD 1 随机\r\n(\r\n1/100 祝福油\r\n1/50 金币\r\n)\r\n");
    const GroupCase cases[] = {
        {"every line of the group dropped", group, {3, 4}, {1}},
        {"one line of two dropped", group, {3}, {}},
        {"nothing dropped", group, {}, {}},
        {"an empty group that lost nothing is no news", gbk("#CHILD 1\r\n(\r\n)\r\n"), {}, {}},
        {"a line outside any group", gbk("1/5 苹果\r\n") + group, {1}, {}},
        {"blank lines and comments are no line",
         gbk("#CHILD 1\r\n(\r\n ;1/100 祝福油\r\n1/50 金币\r\n  \r\n)\r\n"),
         {4},
         {1}},
        {"free text left inside keeps the group", gbk("#CHILD 1\r\n(\r\n1/50 金币\r\n说明\r\n)\r\n"), {3}, {}},
        {"indented, lower case, blank lines before the bracket, LF and lone CR ends",
         gbk("\t #child 1\n\n  (  \r1/50 金币\n ) \n"),
         {4},
         {1}},
        {"a group never closed is no group", gbk("#CHILD 1\r\n(\r\n1/50 金币\r\n"), {3}, {}},
        {"a #CHILD line not followed by a bracket opens nothing",
         gbk("#CHILD 1\r\n1/50 金币\r\n(\r\n1/5 苹果\r\n)\r\n"),
         {4},
         {}},
        {"two groups, the second emptied",
         gbk("#CHILD 1\r\n(\r\n1/5 苹果\r\n)\r\n#CHILD 2\r\n(\r\n1/50 金币\r\n)\r\n"),
         {7},
         {5}},
        {"a nested group emptied, its brackets keep the outer one",
         gbk("#CHILD 1\r\n(\r\n1/9 木剑\r\n#CHILD 2\r\n(\r\n1/50 金币\r\n)\r\n)\r\n"),
         {3, 6},
         {4}},
        {"the last line without its end", gbk("#CHILD 1\r\n(\r\n1/50 金币\r\n)"), {3}, {1}},
        {"a full-width space around the bracket", gbk("#CHILD 1\r\n　(\r\n1/50 金币\r\n)　\r\n"), {3}, {1}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(emptiedGroups(c.text, c.dropped), c.want);
    }
}

}  // namespace
