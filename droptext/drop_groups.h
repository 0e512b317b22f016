#pragma once

#include <span>
#include <string_view>
#include <vector>

// The #CHILD groups of a drop table that a cleaning leaves empty. A group is a line that starts with #CHILD
// (after blanks, in any letter case), then a line "(" (blank lines may stand between), its lines, and a line
// ")"; groups may nest. A group is emptied when at least one of its lines was dropped and nothing but blank
// lines and comments (";…") is left inside it; a nested group's brackets are something left. A group never
// closed is no group. `text` is the decoded text whose lines (ended by CR LF, LF or a lone CR) are numbered
// from 1; `dropped` the numbers of the lines cleaning dropped, ascending.
// "#CHILD 1 随机" "(" "1/100 祝福油" ")" with line 3 dropped → {1}; with a line "1/5 苹果" after line 3 → {}.
// Gives the #CHILD lines' numbers, ascending.
std::vector<int> emptiedGroups(std::string_view text, std::span<const int> dropped);

// What a line of a drop table is, for the group rules and the health check. Blanks are spaces, TABs and
// full-width spaces; the line is judged with its blanks collapsed (collapseBlanks), as a run judges it.
enum class LineShape {
    blank,     // nothing but blanks
    comment,   // ";…" after blanks
    dropLine,  // dropLineParts finds a rate: "1/100 祝福油", " 1/100"
    child,     // "#CHILD …" after blanks, in any letter case
    open,      // "(" alone
    close,     // ")" alone
    other,     // anything else: "checkitem 祝福油", "　1/100 祝福油" (led by a full-width space), "( 1/1 a"
};
LineShape lineShape(std::string_view line);

// What is wrong with a table's groups, found at one line.
struct GroupProblem {
    enum class Kind {
        empty,   // a closed #CHILD group holding no drop line, nor a nested group that holds one
        broken,  // a #CHILD not followed by its "(", a "(" not after a #CHILD, a ")" that closes nothing, or a "("
                 // never closed
    };
    int line = 0;  // the #CHILD line of the group, else the bracket's own line
    Kind kind = Kind::empty;
    friend bool operator==(const GroupProblem&, const GroupProblem&) = default;
};

// The group problems of a table whose lines, from line 1, have `shapes`, by line. A #CHILD opens its group with
// the next line that is not blank (as emptiedGroups reads it, so a comment between them breaks the group); groups
// nest; comments and other lines inside a group hold no drop line. A group never closed is broken, at its #CHILD
// line; a headless "(" is broken once, at its own line, whether it is closed or not.
// #CHILD, (, 1/5 苹果, ) → {}; #CHILD, (, ;x, ) → {1 empty}; #CHILD, 1/5 苹果 → {1 broken}; ) → {1 broken}.
std::vector<GroupProblem> groupProblems(std::span<const LineShape> shapes);
