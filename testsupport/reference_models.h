#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Plain, slow statements of rules the product implements in one pass, for tests and fuzzers to compare
// against. They share no code with what they check.

// Every occurrence of `from` replaced by `to`, left to right in one pass over `text`, never searching what was
// inserted or overlapping two occurrences: "a     b" with "  " → " " gives "a   b"; "" for `from` changes
// nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The blank rule as the chain of replacements it was first written as: each TAB becomes a space, then runs of
// five, five, four, three and two spaces each become one, in that order. 179 spaces leave two, 180 one.
std::string collapseBlanksByReplacing(std::string_view text);

// The UTF-8 bytes of UTF-16 units, a surrogate pair as one character and a lone surrogate as itself:
// u"祝" → E7 A5 9D, u"\xFFFD" → EF BF BD.
std::string utf8OfUnits(std::u16string_view units);

// A GBK drop text cleaned by the line rule said as plainly as it can be: blanks collapsed by the chain of
// replacements, lines cut at CR LF, LF or a lone CR, and a line dropped when, after its leading spaces, splitAt
// at " " gives a first member of ASCII digits "/" ASCII digits and a second member equal to an item. Each kept
// line keeps its own end, the last one without an end taking the end of the line before it (CR LF for the
// first). Keeping the format, the same lines go out of the text as it stands and nothing else changes.
struct PlainCleaning {
    std::string text;
    std::vector<std::pair<int, int>> dropped;  // each dropped line's number (from 1) and its item's first place
};
// Nothing when the text holds no drop line but something besides spaces, TABs, full-width spaces and line ends.
std::optional<PlainCleaning> plainCleaning(const std::string& raw, const std::vector<std::string>& items,
                                           bool keepFormat);
