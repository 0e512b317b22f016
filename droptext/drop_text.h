#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptext/item_lookup.h"
#include "text/text_buffer.h"

// Why a drop file's text cannot be cleaned without losing something, or must not be touched: its bytes must stay
// exactly as they are.
enum class TextProblem {
    holdsNul,      // a 00 in the decoded text would cut its lines
    badUtf16,      // UTF-16 of odd length or with a lone surrogate
    badUtf8,       // UTF-8 that does not decode to its end, or (keeping the format) not line for line
    notInGbk,      // a character GBK lacks, which would become "?"
    notDropTable,  // text that holds no drop line at all (an NPC script, a note): not a drop table
    // An edit's bytes would be read in another encoding than the file's (a UTF-8 table without its mark that a new
    // name makes look like GBK, or the other way round): the next run would misread every line of it.
    encodingWouldChange,
};

// A line that cleaning dropped.
struct DroppedLine {
    int number;        // of the physical line in the file, from 1, after decoding
    int item;          // the index of the item it names (listedItem)
    std::string text;  // as it stands after decoding, blanks not collapsed, without its end
};

// The parts of a drop line: a line whose first field, after leading spaces, is a rate — one or more ASCII
// digits, "/", one or more ASCII digits — and whose item is the second field, split at single spaces as the
// blanks rule leaves them. "1/100 祝福油 1" → rate 1/100, item 祝福油; " 1/100 祝福油" → the same;
// "1/100" → an item-less drop line; ";1/100 祝福油", "#CHILD 祝福油", "１/5 x", "1/5/7 x", "1/5x y", "a/5 x"
// and a line led by a full-width space → no drop line. A space after a lead byte (B0 20) belongs to its
// character and ends no field.
struct DropLineParts {
    std::string_view rate;
    std::optional<std::string_view> item;  // none when the line has no second field; "" for two spaces in a row
};
std::optional<DropLineParts> dropLineParts(std::string_view line);

// The rewrite of one drop file's bytes: decoded (UTF-8 with or without EF BB BF, UTF-16 with a mark, or UTF-16
// that the Unicode test found and that holds 00, all to GBK; GBK as it is), TABs made spaces and runs of blanks
// collapsed (collapseBlanks), and each line, ended by CR LF, LF or a lone CR, dropped when it is a drop line whose
// item is listed (listedItem), kept otherwise with its own line end. A last line without an end gains the end of
// the line before it, or CR LF when it is the only line ("" → CR LF).
// With `keepFormat` the lines to drop are chosen the same way, but `output` is `raw` itself with exactly those
// lines cut out, each with its own end, in the file's own encoding (its byte-order mark kept): nothing else
// changes, so a file that drops no line comes out equal to `raw`.
// A file with a line that is not blank (space, TAB, full-width space) and no drop line is notDropTable; an empty
// or all-blank file is a drop table. Gives why the file must be left exactly as it was (with `detail` for a
// character GBK lacks: "U+1F600"), or nothing and `output` holding the new bytes (equal to `raw` when nothing
// changes). `dropped`, when given, gains each dropped line.
// "1/100 祝福油" CR LF "1/50 苹果" with 祝福油 listed → "1/50 苹果" CR LF; FF FE 00 D8 → badUtf16;
// "checkitem 祝福油 1" → notDropTable.
std::optional<TextProblem> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                         std::vector<DroppedLine>* dropped = nullptr, std::string* detail = nullptr,
                                         bool keepFormat = false);

// The blanks rule: each TAB becomes a space, then a maximal run of n spaces becomes
// f2(f3(f4(f5(f5(n))))) spaces, fk(n) = n / k + n % k, exactly as replacing five, five, four, three and
// two spaces by one, each over the whole text, would leave it. 1..178 → 1, 179 → 2, 180 → 1, 779 → 3.
std::string collapseBlanks(std::string_view text);

// Decodes `raw` as cleanDropText does and hands `each` every drop line of its text with blanks collapsed, in
// order, with its number (from 1). Gives why the text could not be read whole (notDropTable never: a text
// without a drop line just calls `each` never). "1/1 a" CR LF ";1/1 b" CR LF " 1/2 c" → (1, 1/1, a), (3, 1/2, c).
std::optional<TextProblem> forEachDropLine(std::string_view raw,
                                           const std::function<void(int number, const DropLineParts& line)>& each);

// How a drop file's own bytes hold its text: after `skip` bytes of a byte-order mark, in units of one byte (GBK,
// or UTF-8 when `utf8`) or of two (UTF-16, in the given order). What the edits need, beside cleaning, to write
// a line back in the file's own encoding.
struct RawLayout {
    std::size_t skip = 0;
    int unit = 1;
    bool bigEndian = false;
    bool utf8 = false;
};

// Decodes a drop file as cleanDropText does: `text` is `raw` itself (GBK) or its conversion to GBK, kept in
// `converted`, and `layout` says how `raw` holds it. Gives why the file cannot be read whole (a 00 in the text
// included; `detail` as cleanDropText has it), never notDropTable.
std::optional<TextProblem> decodeDropFile(std::string_view raw, std::string& converted, std::string_view& text,
                                          RawLayout& layout, std::string* detail);

// The code of the unit at `at` (a byte offset into `raw`) of a text laid out as `layout` says: FF FE 41 00 as
// UTF-16LE → 41 at 2.
unsigned unitAt(std::string_view raw, std::size_t at, const RawLayout& layout);

// Whether every character of the text is a blank (space, TAB, full-width space) or a line end: such a text, as
// an empty one, is a drop table without a drop line.
bool onlyBlanks(std::string_view text);

// One line of a file in its own bytes: its text from `start` to `end`, its end (CR LF, LF, a lone CR, or none
// for the last) from `end` to `after`.
struct RawLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t after = 0;
};

// The lines of `raw` laid out as `layout` says, found in its own units after the mark and numbered as the lines
// of the decoded text are: a last line end starts no line of its own ("a" CR LF → one line; "a" CR LF "b" →
// two), and an empty text is one empty line. Only an overlong UTF-8 line end (C0 8A) makes the two counts differ: a
// caller that maps decoded lines onto these checks that they agree. A half unit at the end belongs to no line.
std::vector<RawLine> rawLines(std::string_view raw, const RawLayout& layout);
