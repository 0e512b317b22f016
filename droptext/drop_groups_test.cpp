/*
 * Table tests for emptiedGroups, lineShape and groupProblems. Each case pairs an input with its
 * expected output, and a loop runs them under SCOPED_TRACE so a failure names its case. Texts for
 * emptiedGroups and lineShape go through gbk, matching the GBK text these functions read. The
 * groupProblems cases are ASCII lines turned into shapes by lineShape, so that function is checked
 * along with them.
 */
#include "droptext/drop_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/gbk.h"

namespace {

// `dropped` holds ascending line numbers, counted from 1 over CR LF, LF and lone CR ends. `want`
// holds the #CHILD line numbers expected back.
struct GroupCase {
    const char* name;
    std::string text;
    std::vector<int> dropped;
    std::vector<int> want;
};

TEST(EmptiedGroups, NamesTheChildLineOfEachGroupLeftWithoutALine) {
    // The #CHILD line is 1 and its drop lines are 3 and 4. Dropping both empties the group;
    // dropping one does not.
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

TEST(LineShape, TellsEachKindOfLine) {
    // "1/5x" is other because a rate must be followed by a blank or the line's end. "( 1/1 …" is
    // other because only "(" alone opens. "))" and "#CALL" match no shape.
    const std::pair<std::string, LineShape> cases[] = {
        {"", LineShape::blank},
        {gbk(" \t　"), LineShape::blank},
        {gbk(";1/100 祝福油"), LineShape::comment},
        {gbk("  ; 说明"), LineShape::comment},
        {gbk("1/100 祝福油"), LineShape::dropLine},
        {gbk("\t1/100\t\t祝福油"), LineShape::dropLine},
        {"1/100", LineShape::dropLine},
        {gbk("#CHILD 1 随机"), LineShape::child},
        {gbk(" #child"), LineShape::child},
        {gbk("　( "), LineShape::open},
        {")", LineShape::close},
        {gbk("checkitem 祝福油 1"), LineShape::other},
        {gbk("　1/100 祝福油"), LineShape::other},
        {gbk("1/5x 祝福油"), LineShape::other},
        {gbk("( 1/1 祝福油"), LineShape::other},
        {"))", LineShape::other},
        {"#CALL [a.txt]", LineShape::other},
    };
    for (const auto& [line, want] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(lineShape(line), want);
    }
}

// `want` is in line order, as groupProblems sorts its result.
struct ProblemCase {
    const char* name;
    std::vector<const char*> lines;
    std::vector<GroupProblem> want;
};

TEST(GroupProblems, NamesEmptyAndBrokenGroupsAtTheirLine) {
    using enum GroupProblem::Kind;
    const ProblemCase cases[] = {
        {"a group with a drop line", {"#CHILD 1", "(", "1/5 a", ")"}, {}},
        {"blank lines before the bracket", {"#CHILD 1", "", " ", "(", "1/5 a", ")"}, {}},
        {"only a comment and free text inside", {"1/5 a", "#CHILD 1", "(", ";1/5 a", "x", ")"}, {{2, empty}}},
        {"nothing inside", {"#CHILD 1", "(", ")"}, {{1, empty}}},
        {"a nested group's drop line fills the outer one", {"#CHILD 1", "(", "#CHILD 2", "(", "1/5 a", ")", ")"}, {}},
        {"an empty nested group leaves the outer one empty too",
         {"#CHILD 1", "(", "#CHILD 2", "(", ")", ")"},
         {{1, empty}, {3, empty}}},
        {"an empty nested group beside a drop line",
         {"#CHILD 1", "(", "1/5 a", "#CHILD 2", "(", ")", ")"},
         {{4, empty}}},
        {"#CHILD followed by a drop line", {"#CHILD 1", "1/5 a"}, {{1, broken}}},
        {"#CHILD as the last line", {"1/5 a", "#CHILD 1"}, {{2, broken}}},
        {"a comment between #CHILD and its bracket", {"#CHILD 1", ";x", "(", "1/5 a", ")"}, {{1, broken}, {3, broken}}},
        {"a group never closed", {"#CHILD 1", "(", "1/5 a"}, {{1, broken}}},
        {"a bracket that closes nothing", {"1/5 a", ")"}, {{2, broken}}},
        {"a headless bracket, closed", {"(", "1/5 a", ")"}, {{1, broken}}},
        {"a headless bracket, never closed", {"1/5 a", "("}, {{2, broken}}},
        {"two #CHILD lines in a row", {"#CHILD 1", "#CHILD 2", "(", "1/5 a", ")"}, {{1, broken}}},
        {"the inner group of two never closed", {"#CHILD 1", "(", "#CHILD 2", "(", "1/5 a", ")"}, {{1, broken}}},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The shapes are built with lineShape, so a change in how a line is judged shows up here
        // too.
        std::vector<LineShape> shapes;
        for (const char* line : c.lines)
            shapes.push_back(lineShape(line));
        EXPECT_EQ(groupProblems(shapes), c.want);
    }
}

}  // namespace
