#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptext/drop_text.h"
#include "droptext/item_lookup.h"
#include "text/text_buffer.h"

// Edits of drop lines that keep every other byte of the file: a rename of an item, a new rate for the drop
// lines of some items, a drop line added at the end. The lines are judged exactly as a cleaning judges them
// (dropLineParts, listedItem); the bytes written are the file's own, in its own encoding (GBK, UTF-8 with or
// without its mark, UTF-16 after its mark) and with its own line ends, with only the edited fields changed.

enum class EditKind {
    rename,  // in every drop line whose item is listed, the item becomes DropEdit::newItem
    rate,    // in every drop line whose item is listed, the rate changes by DropEdit::rate
    add,     // DropEdit::addedLine is added at the end, unless a drop line already names its item
};

// The one of three (a sentence, a name) that goes with `kind`.
template <typename T>
constexpr T byEditKind(EditKind kind, T rename, T rate, T add) {
    switch (kind) {
        case EditKind::rename:
            return rename;
        case EditKind::rate:
            return rate;
        case EditKind::add:
            break;
    }
    return add;
}

// A change of rate, as typed: "1/100" sets it; "x10" makes it 10 times rarer (N/M → N/(M·10)); "/2" makes it 2
// times commoner (N/M → N/round(M/2), never below N/N).
struct RateChange {
    enum class Kind { set, rarer, commoner };
    Kind kind = Kind::set;
    std::uint64_t numerator = 0;    // set: the new rate
    std::uint64_t denominator = 0;  // set: the new rate
    std::uint64_t factor = 0;       // rarer, commoner
};

// "1/100" → set 1/100; "x10", "X10", "×10" (UTF-8 or GBK) → rarer 10; "/2" → commoner 2. Nothing for anything
// else: no digits, a factor, numerator or denominator 0, a numerator above its denominator, a number past 2^32, a sign,
// full-width digits, a blank anywhere (trimming is the caller's). "x1" and "/1" are changes that change nothing.
std::optional<RateChange> parseRateChange(std::string_view typed);

// `rate` ("N/M", ASCII digits as dropLineParts gives it) after `change`: set → the new rate; rarer by K →
// N/(M·K); commoner by K → N/round(M/K), a half rounded up, and never below N/N. The numbers are written without
// leading zeros. "1/100" x10 → "1/1000"; "1/100" /2 → "1/50"; "1/5" /2 → "1/3"; "1/3" /4 → "1/1"; "2/3" /4 →
// "2/2". Nothing when a number would pass 2^32, and nothing for a rate the server cannot drop by (a zero, or N
// above M, as the check's 爆率无效): "1/0" /2 is no "1/1".
std::optional<std::string> changedRate(std::string_view rate, const RateChange& change);

// One edit, ready to apply; texts are GBK.
struct DropEdit {
    EditKind kind = EditKind::rename;
    std::string newItem = {};  // rename: the new name, one field (no blank), not empty
    RateChange rate = {};      // rate
    std::string addedLine = {};  // add: the drop line to add, "1/100 祝福油 1", as it will be written (before encoding)
    std::string addedItem = {};  // add: its item, the line's second field
    // add: the monsters (file names without ".txt") or patterns with "*" and "?" (*骷髅*) whose tables get the
    // line; none: every drop table.
    std::vector<std::string> monsters = {};
};

// A line an edit changed or added.
struct EditedLine {
    int number = 0;      // of the physical line, from 1, after decoding (an added line: its number once added)
    int item = 0;        // the listed item it counts for (listedItem); for add, 0
    std::string before;  // as it stood after decoding, without its end; "" for an added line
    std::string after;   // as the edit leaves it, in GBK, without its end
};

// Applies `edit` to the drop file `raw` (`keys` lists the items it works on: rename the old name, rate the items,
// add the added line's item). `output` gets the new bytes, equal to `raw` when nothing changes; `edited` gains each
// line changed or added. `alreadyDrops`, when given, is set when a drop line of the file names the item the edit
// would bring in (rename: the new name; add: the added item — and then nothing is added). Gives why the file must
// be left exactly as it was, as cleanDropText does (notDropTable for a text without a drop line; badUtf8 when an
// overlong UTF-8 line end makes the file's own lines differ from the decoded ones); with `detail` as there.
// The edited field is found in the raw line, whose fields are split at runs of spaces and TABs; a line whose
// raw fields are not the ones its collapsed view reads (B0 TAB: one GBK character raw, B0 and a blank collapsed)
// is left as it is and not listed. A rate that stays as it was is no edit either. A rate edit's line of a listed
// item whose rate changedRate cannot change (a zero, N above M, past 2^32 or would pass it) stays as it is and goes
// to `unchangeable` (after ""), when given.
// An added line ends with the end of the file's last line; a file whose last line has no end gives that line
// the end of the line before it (CR LF when there is none) and the added line none; an empty file gets the
// line and CR LF. "1/100" TAB "祝福油" TAB "1" renamed to 金条 → "1/100" TAB "金条" TAB "1".
std::optional<TextProblem> editDropText(std::string_view raw, const ItemLookup& keys, const DropEdit& edit,
                                        TextBuffer& output, std::vector<EditedLine>* edited = nullptr,
                                        bool* alreadyDrops = nullptr, std::string* detail = nullptr,
                                        std::vector<EditedLine>* unchangeable = nullptr);
