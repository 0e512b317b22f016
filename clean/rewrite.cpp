#include "clean/rewrite.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clean/encoding.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

int collapsedRunLength(std::size_t run) {
    auto n = static_cast<long long>(run);
    for (int k : {5, 5, 4, 3, 2})
        n = n / k + n % k;
    return static_cast<int>(n);
}

// The file's text in GBK: `raw` itself, or its conversion, kept in `converted`. Gives why not when the
// bytes do not decode to their end.
std::optional<LeftAloneReason> decodeDropFile(std::string_view raw, std::string& converted, std::string_view& text) {
    std::optional<std::string> whole;
    const EncodingKind kind = detectTextEncodingOfBytes(raw);
    switch (kind) {
        case EncodingKind::utf8:
            whole = utf8ToAnsiWhole(raw);
            if (!whole) return LeftAloneReason::badUtf8;
            break;
        case EncodingKind::utf16be:
            whole = utf16ToAnsiWhole(raw, true);
            if (!whole) return LeftAloneReason::badUtf16;
            break;
        case EncodingKind::utf16le:
            // Without a mark and without any 00 the statistical test has taken GBK text for UTF-16.
            if (raw.substr(0, 2) != "\xFF\xFE" && raw.find('\0') == std::string_view::npos) {
                text = raw;
                return std::nullopt;
            }
            whole = utf16ToAnsiWhole(raw, false);
            if (!whole) return LeftAloneReason::badUtf16;
            break;
        case EncodingKind::ansi:
            text = raw;
            return std::nullopt;
    }
    // A character GBK lacks comes out as "?": the file would lose it, and GBK bytes that merely look like
    // UTF-8 (D7 A3, 祝, reads as U+05E3) would lose every such character. Each "?" of the text is one byte 3F
    // of the file, so a surplus means a loss.
    if (std::count(whole->begin(), whole->end(), '?') > std::count(raw.begin(), raw.end(), '?'))
        return kind == EncodingKind::utf8 ? LeftAloneReason::badUtf8 : LeftAloneReason::badUtf16;
    converted = std::move(*whole);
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
// second byte of one. A byte below 80 always ends a character, so it does exactly when the run of bytes of 80
// or more just before it is even; a lead byte that ends the line hides no space, as in splitAt.
bool startsCharacter(std::string_view text, std::size_t lineStart, std::size_t i) {
    std::size_t high = i;
    while (high > lineStart && static_cast<unsigned char>(text[high - 1]) >= 0x80)
        --high;
    return (i - high) % 2 == 0;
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
    std::size_t end = 0;  // the CR or LF that ends the line, or the text's size
    std::optional<std::string_view> field;  // secondField of the line
    bool uncollapsed = false;  // a TAB or two blanks in a row were met, and the walk stopped there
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

// Drops the lines of listed items from `text` into `output` (see cleanDropText). With `checkBlanks`, gives
// false, as soon as it meets a TAB or a run of two blanks, for the caller to collapse the text first.
bool dropListedLines(std::string_view text, bool checkBlanks, const ItemLookup& keys, TextBuffer& output,
                     std::vector<std::string>* dropped) {
    // Kept lines keep their own ends, so each run of them between two dropped lines is copied as it stands.
    output.setText("");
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
    do {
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
        if (line.field && isListedItem(keys, *line.field)) {
            if (dropped) dropped->emplace_back(text.substr(lineStart, line.end - lineStart));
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

std::optional<LeftAloneReason> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                             std::vector<std::string>* dropped) {
    std::string converted;
    std::string_view decoded;
    if (const auto reason = decodeDropFile(raw, converted, decoded)) return reason;
    if (decoded.find('\0') != std::string_view::npos) return LeftAloneReason::holdsNul;
    // Drop files are mostly collapsed already: the text is taken as it stands, and copied collapsed only
    // when a walk meets a TAB or two blanks.
    const std::size_t droppedBefore = dropped ? dropped->size() : 0;
    if (dropListedLines(decoded, true, keys, output, dropped)) return std::nullopt;
    if (dropped) dropped->resize(droppedBefore);
    dropListedLines(collapseBlanks(decoded), false, keys, output, dropped);
    return std::nullopt;
}

std::optional<LeftAloneReason> rewriteDropFile(std::string_view path, TextBuffer& source, TextBuffer& output,
                                               const ItemLookup& keys, const JobOptions& options) {
    // A failed load leaves the previous file's bytes in the buffer: never let them near this file.
    if (!source.loadFromFile(path)) return LeftAloneReason::notLoaded;
    const std::string_view raw = source.bytes();
    std::vector<std::string> gone;
    if (const auto reason = cleanDropText(raw, keys, output, options.dryRun && options.observer ? &gone : nullptr))
        return reason;
    if (output.bytes() == raw) return std::nullopt;
    if (options.dryRun) {
        if (options.observer) {
            options.observer->fileWouldChange(path);
            for (const auto& line : gone)
                options.observer->lineWouldGo(path, line);
        }
        return std::nullopt;
    }
    SaveFailure failure = SaveFailure::none;
    if (output.saveToFile(path, &failure)) return std::nullopt;
    return failure == SaveFailure::readOnly ? LeftAloneReason::readOnly : LeftAloneReason::saveFailed;
}
