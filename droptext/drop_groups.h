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
