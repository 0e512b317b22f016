#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptext/item_lookup.h"
#include "text/text_buffer.h"

// Why a drop file's text cannot be cleaned without losing something: its bytes must stay exactly as they are.
enum class TextProblem {
    holdsNul,  // a 00 in the decoded text would cut its lines
    badUtf16,  // UTF-16 of odd length or with a lone surrogate
    badUtf8,   // UTF-8 that does not decode to its end
    notInGbk,  // a character GBK lacks, which would become "?"
};

// A line that cleaning dropped.
struct DroppedLine {
    int number;        // of the physical line in the file, from 1, after decoding
    int item;          // the index of the key that holds its match (listedItem)
    std::string text;  // as it stands after decoding, blanks not collapsed, without its end
};

// The rewrite of one drop file's bytes: decoded (UTF-8 with or without EF BB BF, UTF-16 with a mark, or UTF-16
// that the Unicode test found and that holds 00, all to GBK; GBK as it is), TABs made spaces and runs of blanks
// collapsed (collapseBlanks), and each line, ended by CR LF, LF or a lone CR, dropped when its second field is a
// listed item (listedItem), kept otherwise with its own line end. A last line without an end gains the end of
// the line before it, or CR LF when it is the only line ("" → CR LF). Gives why the file must be left exactly as
// it was (with `detail` for a character GBK lacks: "U+1F600"), or nothing and `output` holding the new bytes
// (equal to `raw` when nothing changes). `dropped`, when given, gains each dropped line.
// "1/100 祝福油" CR LF "1/50 苹果" with 【祝福油】 listed → "1/50 苹果" CR LF; FF FE 00 D8 → badUtf16.
std::optional<TextProblem> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                         std::vector<DroppedLine>* dropped = nullptr, std::string* detail = nullptr);

// The blanks rule: each TAB becomes a space, then a maximal run of n spaces becomes
// f2(f3(f4(f5(f5(n))))) spaces, fk(n) = n / k + n % k, exactly as replacing five, five, four, three and
// two spaces by one, each over the whole text, would leave it. 1..178 → 1, 179 → 2, 180 → 1, 779 → 3.
std::string collapseBlanks(std::string_view text);

// The second member of splitAt(line, " "), without copying, or nothing when there are fewer than two.
// "1/100 祝福油" → 祝福油; " 1/100 祝福油" → 1/100; "1/100 " → nothing; a space after a lead byte
// (B0 20) belongs to its character and splits nothing, one after 80 (the euro sign) or FF does split.
std::optional<std::string_view> secondField(std::string_view line);
