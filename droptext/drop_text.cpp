#include "droptext/drop_text.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "droptext/encoding.h"
#include "sys/codepage.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

int collapsedRunLength(std::size_t run) {
    auto n = static_cast<long long>(run);
    for (int k : {5, 5, 4, 3, 2})
        n = n / k + n % k;
    return static_cast<int>(n);
}

// "U+1F600" for a code point.
std::string codePointText(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// The file's text in GBK: `raw` itself, or its conversion, kept in `converted`. Gives why not when the
// bytes do not decode to their end, or hold a character GBK lacks (named in `detail`): the file would lose it.
std::optional<TextProblem> decodeDropFile(std::string_view raw, std::string& converted, std::string_view& text,
                                          std::string* detail) {
    std::optional<std::u16string> units;
    switch (detectTextEncodingOfBytes(raw)) {
        case EncodingKind::utf8: {
            char32_t surrogate = 0;
            units = utf8ToUnitsWhole(raw, &surrogate);
            if (!units && surrogate != 0) {
                if (detail) *detail = codePointText(surrogate);
                return TextProblem::notInGbk;
            }
            if (!units) return TextProblem::badUtf8;
            break;
        }
        case EncodingKind::utf16be:
            units = utf16ToUnitsWhole(raw, true);
            if (!units) return TextProblem::badUtf16;
            break;
        case EncodingKind::utf16le:
            // Without a mark and without any 00 the statistical test has taken GBK text for UTF-16.
            if (raw.substr(0, 2) != "\xFF\xFE" && raw.find('\0') == std::string_view::npos) {
                text = raw;
                return std::nullopt;
            }
            units = utf16ToUnitsWhole(raw, false);
            if (!units) return TextProblem::badUtf16;
            break;
        case EncodingKind::ansi:
            text = raw;
            return std::nullopt;
    }
    if (const char32_t lacking = firstCharacterGbkLacks(*units)) {
        if (detail) *detail = codePointText(lacking);
        return TextProblem::notInGbk;
    }
    converted = utf16ToGbk(*units);
    text = converted;
    return std::nullopt;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Appends `text` with its blanks collapsed.
void appendCollapsed(std::string_view text, std::string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t runEnd = i;
        while (runEnd < text.size() && isBlank(text[runEnd]))
            ++runEnd;
        out.append(collapsedRunLength(runEnd - i), ' ');
        i = runEnd;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        out.append(text.substr(runEnd, i - runEnd));
    }
}

// Whether the space at `i` starts a character of the line that begins at `lineStart`, rather than being the
// second byte of one, walking by character as splitAt does. A byte below 80, and FF, which is never a second
// byte, always end a character: the walk starts after the last of them. Only 81..FE start two-byte characters.
bool startsCharacter(std::string_view text, std::size_t lineStart, std::size_t i) {
    std::size_t from = i;
    while (from > lineStart) {
        const auto b = static_cast<unsigned char>(text[from - 1]);
        if (b < 0x80 || b == 0xFF) break;
        --from;
    }
    while (from < i) {
        const auto b = static_cast<unsigned char>(text[from]);
        from += b >= 0x81 && b <= 0xFE ? 2 : 1;
    }
    return from == i;
}

// The first byte below 21 (a blank, a line end, another control byte) at or after `i`, or the text's size.
// Eight bytes at a time: a drop line is mostly digits and GBK characters, with only a few such bytes.
std::size_t nextControlByte(std::string_view text, std::size_t i) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const char* p = text.data();
    for (; text.size() - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        // Marks the top bit of each byte below 21 (never one of 80 or more). A borrow can mark bytes above a
        // marked one, never below it, so the lowest mark is exact.
        const std::uint64_t marks = (word - 0x21 * kOnes) & ~word & (0x80 * kOnes);
        if (marks != 0) return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
    while (i < text.size() && static_cast<unsigned char>(p[i]) > 0x20)
        ++i;
    return i;
}

// What one walk along a line finds.
struct LineFacts {
    std::size_t end = 0;                    // the CR or LF that ends the line, or the text's size
    std::optional<std::string_view> field;  // secondField of the line
    bool uncollapsed = false;               // a TAB or two blanks in a row were met, and the walk stopped there
};

// Walks the line that begins at `start` once, finding its end and its second field; with `checkBlanks`, it
// stops at a TAB or a run of two blanks, which the collapse would change.
LineFacts walkLine(std::string_view text, std::size_t start, bool checkBlanks) {
    LineFacts facts;
    int separators = 0;
    std::size_t fieldStart = 0;
    std::size_t i = start;
    for (;; ++i) {
        i = nextControlByte(text, i);
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') break;
        if (checkBlanks && (text[i] == '\t' || (text[i] == ' ' && i + 1 < text.size() && isBlank(text[i + 1])))) {
            facts.uncollapsed = true;
            return facts;
        }
        if (text[i] != ' ' || separators == 2 || !startsCharacter(text, start, i)) continue;
        if (++separators == 1) {
            fieldStart = i + 1;
        } else {
            facts.field = text.substr(fieldStart, i - fieldStart);
        }
    }
    facts.end = i;
    // The rest is a member only when it is not empty: a trailing space adds none.
    if (separators == 1 && fieldStart < i) facts.field = text.substr(fieldStart, i - fieldStart);
    return facts;
}

// Drops the lines of listed items from `text` into `output` (see cleanDropText), telling each in `dropped`
// by its number and item. With `checkBlanks`, gives false, as soon as it meets a TAB or a run of two blanks,
// for the caller to collapse the text first.
bool dropListedLines(std::string_view text, bool checkBlanks, const ItemLookup& keys, TextBuffer& output,
                     std::vector<DroppedLine>* dropped) {
    // Kept lines keep their own ends, so each run of them between two dropped lines is copied as it stands.
    // The output is rarely longer than the text (a last line gains its end): room for it at once, rather than
    // a big file's growing copy held twice over.
    output.setText("");
    output.reserve(text.size() + kCrLf.size());
    std::size_t keptFrom = 0;
    const auto appendKept = [&](std::size_t upTo) {
        if (keptFrom == upTo) return;
        // After a dropped line, a kept lone CR could meet the LF of a kept empty line and read back as one
        // CR LF, losing that empty line: give the CR its own LF.
        if (text[keptFrom] == '\n' && output.bytes().ends_with('\r')) output.append("\n");
        output.append(text.substr(keptFrom, upTo - keptFrom));
    };
    std::string_view previousEnd = kCrLf;
    std::size_t start = 0;
    int number = 0;
    do {
        ++number;
        const LineFacts line = walkLine(text, start, checkBlanks);
        if (line.uncollapsed) return false;
        const std::size_t lineStart = start;
        const bool ended = line.end < text.size();
        if (ended) {
            const bool crLf = text[line.end] == '\r' && line.end + 1 < text.size() && text[line.end + 1] == '\n';
            previousEnd = text.substr(line.end, crLf ? 2 : 1);
            start = line.end + previousEnd.size();
        } else {
            start = text.size();
        }
        const int item = line.field ? listedItem(keys, *line.field) : -1;
        if (item >= 0) {
            if (dropped) dropped->push_back({number, item, {}});
            appendKept(lineStart);
            keptFrom = start;
        } else if (!ended) {
            // The last line has no end of its own: it gains the end of the line before it.
            appendKept(text.size());
            output.append(previousEnd);
            keptFrom = text.size();
        }
    } while (start < text.size());
    appendKept(text.size());
    return true;
}

// Gives each line in `dropped` from `first` on its text in `decoded`, found by its number. The numbers
// ascend, and lines end as dropListedLines ends them: CR LF, LF or a lone CR.
void fillLineTexts(std::string_view decoded, std::vector<DroppedLine>& dropped, std::size_t first) {
    std::size_t start = 0;
    int number = 1;
    for (std::size_t k = first; k < dropped.size(); ++number) {
        std::size_t end = decoded.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = decoded.size();
        if (dropped[k].number == number) dropped[k++].text = std::string(decoded.substr(start, end - start));
        if (end == decoded.size()) break;
        start = end + (decoded[end] == '\r' && end + 1 < decoded.size() && decoded[end + 1] == '\n' ? 2 : 1);
    }
}

}  // namespace

std::string collapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendCollapsed(text, out);
    return out;
}

std::optional<std::string_view> secondField(std::string_view line) {
    return walkLine(line, 0, false).field;
}

std::optional<TextProblem> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                         std::vector<DroppedLine>* dropped, std::string* detail) {
    std::string converted;
    std::string_view decoded;
    if (const auto problem = decodeDropFile(raw, converted, decoded, detail)) return problem;
    if (decoded.find('\0') != std::string_view::npos) return TextProblem::holdsNul;
    // Drop files are mostly collapsed already: the text is taken as it stands, and copied collapsed only
    // when a walk meets a TAB or two blanks.
    const std::size_t droppedBefore = dropped ? dropped->size() : 0;
    if (!dropListedLines(decoded, true, keys, output, dropped)) {
        if (dropped) dropped->resize(droppedBefore);
        dropListedLines(collapseBlanks(decoded), false, keys, output, dropped);
    }
    // Collapsing keeps every line end, so the lines keep their numbers: take their texts as decoded.
    if (dropped && dropped->size() > droppedBefore) fillLineTexts(decoded, *dropped, droppedBefore);
    return std::nullopt;
}
