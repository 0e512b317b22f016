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
std::optional<TextProblem> decodeWhole(std::string_view raw, std::string& converted, std::string_view& text,
                                       RawLayout& layout, std::string* detail) {
    std::optional<std::u16string> units;
    switch (detectTextEncodingOfBytes(raw)) {
        case EncodingKind::utf8: {
            layout.utf8 = true;
            if (raw.starts_with("\xEF\xBB\xBF")) layout.skip = 3;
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
            layout = {raw.starts_with("\xFE\xFF") ? 2u : 0u, 2, true, false};
            units = utf16ToUnitsWhole(raw, true);
            if (!units) return TextProblem::badUtf16;
            break;
        case EncodingKind::utf16le:
            // Without a mark and without any 00 the statistical test has taken GBK text for UTF-16.
            if (raw.substr(0, 2) != "\xFF\xFE" && raw.find('\0') == std::string_view::npos) {
                text = raw;
                return std::nullopt;
            }
            layout = {raw.starts_with("\xFF\xFE") ? 2u : 0u, 2, false, false};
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

}  // namespace

std::optional<TextProblem> decodeDropFile(std::string_view raw, std::string& converted, std::string_view& text,
                                          RawLayout& layout, std::string* detail) {
    layout = {};
    if (const auto problem = decodeWhole(raw, converted, text, layout, detail)) return problem;
    if (text.find('\0') != std::string_view::npos) return TextProblem::holdsNul;
    return std::nullopt;
}

namespace {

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the rate that begins at `i` ends (digits "/" digits), or `i` when none begins there.
std::size_t rateEnd(std::string_view text, std::size_t i) {
    std::size_t k = i;
    while (k < text.size() && isDigit(text[k]))
        ++k;
    if (k == i || k == text.size() || text[k] != '/') return i;
    const std::size_t denominator = ++k;
    while (k < text.size() && isDigit(text[k]))
        ++k;
    return k == denominator ? i : k;
}

// What one walk along a line finds.
struct LineFacts {
    std::size_t end = 0;                   // the CR or LF that ends the line, or the text's size
    bool dropLine = false;                 // its first field after leading spaces is a rate
    std::optional<std::string_view> item;  // a drop line's second field
    bool uncollapsed = false;              // a TAB or two blanks in a row were met, and the walk stopped there
};

// Walks the line that begins at `start` once, finding its end and whether it is a drop line, and which item it
// names; with `checkBlanks`, it stops at a TAB or a run of two blanks, which the collapse would change.
LineFacts walkLine(std::string_view text, std::size_t start, bool checkBlanks) {
    LineFacts facts;
    std::size_t first = start;
    while (first < text.size() && text[first] == ' ')
        ++first;
    // The rate is ASCII, so the space after it starts a character; the item runs to the next space that does.
    const std::size_t rate = rateEnd(text, first);
    std::size_t itemStart = std::string_view::npos;
    if (rate != first) {
        const bool ends = rate == text.size() || text[rate] == '\r' || text[rate] == '\n';
        if (ends || text[rate] == ' ' || (text[rate] == '\t' && checkBlanks)) facts.dropLine = true;
        if (facts.dropLine && !ends) itemStart = rate + 1;
    }
    std::size_t itemEnd = std::string_view::npos;
    std::size_t i = start;
    for (;; ++i) {
        i = nextControlByte(text, i);
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') break;
        if (checkBlanks && (text[i] == '\t' || (text[i] == ' ' && i + 1 < text.size() && isBlank(text[i + 1])))) {
            facts.uncollapsed = true;
            return facts;
        }
        if (text[i] == ' ' && itemEnd == std::string_view::npos && itemStart != std::string_view::npos &&
            i >= itemStart && startsCharacter(text, itemStart, i))
            itemEnd = i;
    }
    facts.end = i;
    if (itemStart != std::string_view::npos) {
        if (itemEnd == std::string_view::npos) itemEnd = i;
        // The rest is a field only when it is not empty: a trailing space adds none.
        if (itemEnd > itemStart || itemEnd < i) facts.item = text.substr(itemStart, itemEnd - itemStart);
    }
    return facts;
}

// What dropListedLines found beside the lines it dropped.
struct LinesFound {
    bool collapsed = true;  // false: with `checkBlanks`, a TAB or two blanks were met and the walk gave up
    bool dropLine = false;  // at least one line is a drop line
    int lines = 0;          // lines in the text
};

// Drops the lines of listed items from `text` into `output` (see cleanDropText), telling each in `dropped`
// by its number and item; without `output`, only finds them. With `checkBlanks`, gives up as soon as it meets a
// TAB or a run of two blanks, for the caller to collapse the text first.
LinesFound dropListedLines(std::string_view text, bool checkBlanks, const ItemLookup& keys, TextBuffer* output,
                           std::vector<DroppedLine>* dropped) {
    LinesFound found;
    // Kept lines keep their own ends, so each run of them between two dropped lines is copied as it stands.
    // The output is rarely longer than the text (a last line gains its end): room for it at once, rather than
    // a big file's growing copy held twice over.
    if (output) {
        output->setText("");
        output->reserve(text.size() + kCrLf.size());
    }
    std::size_t keptFrom = 0;
    const auto appendKept = [&](std::size_t upTo) {
        if (!output || keptFrom == upTo) return;
        // After a dropped line, a kept lone CR could meet the LF of a kept empty line and read back as one
        // CR LF, losing that empty line: give the CR its own LF.
        if (text[keptFrom] == '\n' && output->bytes().ends_with('\r')) output->append("\n");
        output->append(text.substr(keptFrom, upTo - keptFrom));
    };
    std::string_view previousEnd = kCrLf;
    std::size_t start = 0;
    int number = 0;
    do {
        ++number;
        const LineFacts line = walkLine(text, start, checkBlanks);
        if (line.uncollapsed) {
            found.collapsed = false;
            return found;
        }
        found.dropLine = found.dropLine || line.dropLine;
        const std::size_t lineStart = start;
        const bool ended = line.end < text.size();
        if (ended) {
            const bool crLf = text[line.end] == '\r' && line.end + 1 < text.size() && text[line.end + 1] == '\n';
            previousEnd = text.substr(line.end, crLf ? 2 : 1);
            start = line.end + previousEnd.size();
        } else {
            start = text.size();
        }
        const int item = line.item ? listedItem(keys, *line.item) : -1;
        if (item >= 0) {
            if (dropped) dropped->push_back({number, item, {}});
            appendKept(lineStart);
            keptFrom = start;
        } else if (!ended && output) {
            // The last line has no end of its own: it gains the end of the line before it.
            appendKept(text.size());
            output->append(previousEnd);
            keptFrom = text.size();
        }
    } while (start < text.size());
    appendKept(text.size());
    found.lines = number;
    return found;
}

}  // namespace

bool onlyBlanks(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (text.substr(i, 2) == "\xA1\xA1") {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

unsigned unitAt(std::string_view raw, std::size_t at, const RawLayout& layout) {
    if (layout.unit == 1) return static_cast<unsigned char>(raw[at]);
    const auto low = static_cast<unsigned char>(raw[at + (layout.bigEndian ? 1 : 0)]);
    const auto high = static_cast<unsigned char>(raw[at + (layout.bigEndian ? 0 : 1)]);
    return high << 8 | low;
}

std::vector<RawLine> rawLines(std::string_view raw, const RawLayout& layout) {
    std::vector<RawLine> lines;
    const std::size_t unit = static_cast<std::size_t>(layout.unit);
    const std::size_t size = raw.size() - (raw.size() - layout.skip) % unit;
    std::size_t start = layout.skip;
    do {
        std::size_t end = start;
        while (end < size && unitAt(raw, end, layout) != '\r' && unitAt(raw, end, layout) != '\n')
            end += unit;
        std::size_t after = end;
        if (end < size) {
            after += unit;
            if (unitAt(raw, end, layout) == '\r' && after < size && unitAt(raw, after, layout) == '\n') after += unit;
        }
        lines.push_back({start, end, after});
        start = after;
    } while (start < size);
    return lines;
}

namespace {

// `raw` without the lines numbered in `dropped` (ascending), each cut with its own end, the lines found in the
// file's own units as the decoded text has them. Gives the number of lines, for the caller to check that the
// two agree.
int cutLines(std::string_view raw, const RawLayout& layout, const std::vector<DroppedLine>& dropped, std::size_t first,
             TextBuffer& output) {
    output.setText(raw.substr(0, layout.skip));
    const std::vector<RawLine> lines = rawLines(raw, layout);
    std::size_t next = first;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (next < dropped.size() && dropped[next].number == static_cast<int>(k) + 1) {
            ++next;
        } else {
            output.append(raw.substr(lines[k].start, lines[k].after - lines[k].start));
        }
    }
    return static_cast<int>(lines.size());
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

std::optional<DropLineParts> dropLineParts(std::string_view line) {
    const LineFacts facts = walkLine(line, 0, false);
    if (!facts.dropLine) return std::nullopt;
    std::size_t first = 0;
    while (first < line.size() && line[first] == ' ')
        ++first;
    return DropLineParts{line.substr(first, rateEnd(line, first) - first), facts.item};
}

std::optional<TextProblem> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                         std::vector<DroppedLine>* dropped, std::string* detail, bool keepFormat) {
    std::string converted;
    std::string_view decoded;
    RawLayout layout;
    if (const auto problem = decodeDropFile(raw, converted, decoded, layout, detail)) return problem;
    // Keeping the format needs the dropped lines' numbers, to cut them out of the file's own bytes.
    std::vector<DroppedLine> numbers;
    std::vector<DroppedLine>* found = dropped ? dropped : keepFormat ? &numbers : nullptr;
    TextBuffer* rewritten = keepFormat ? nullptr : &output;
    // Drop files are mostly collapsed already: the text is taken as it stands, and copied collapsed only
    // when a walk meets a TAB or two blanks.
    const std::size_t droppedBefore = found ? found->size() : 0;
    LinesFound lines = dropListedLines(decoded, true, keys, rewritten, found);
    if (!lines.collapsed) {
        if (found) found->resize(droppedBefore);
        lines = dropListedLines(collapseBlanks(decoded), false, keys, rewritten, found);
    }
    if (!lines.dropLine && !onlyBlanks(decoded)) {
        if (found) found->resize(droppedBefore);
        return TextProblem::notDropTable;
    }
    if (keepFormat) {
        if (found->size() == droppedBefore) {
            output.setText(raw);
        } else if (cutLines(raw, layout, *found, droppedBefore, output) != lines.lines) {
            // Only an overlong UTF-8 line end (C0 8A) makes the file's lines differ from the decoded ones.
            found->resize(droppedBefore);
            return TextProblem::badUtf8;
        }
    }
    // Collapsing keeps every line end, so the lines keep their numbers: take their texts as decoded.
    if (dropped && dropped->size() > droppedBefore) fillLineTexts(decoded, *dropped, droppedBefore);
    return std::nullopt;
}

std::optional<TextProblem> forEachDropLine(std::string_view raw,
                                           const std::function<void(int, const DropLineParts&)>& each) {
    std::string converted;
    std::string_view decoded;
    RawLayout layout;
    if (const auto problem = decodeDropFile(raw, converted, decoded, layout, nullptr)) return problem;
    const std::string text = collapseBlanks(decoded);
    std::size_t start = 0;
    int number = 0;
    do {
        ++number;
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (const auto parts = dropLineParts(std::string_view(text).substr(start, end - start))) each(number, *parts);
        if (end == text.size()) break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    } while (start < text.size());
    return std::nullopt;
}
