#pragma once

#include <string>
#include <string_view>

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
