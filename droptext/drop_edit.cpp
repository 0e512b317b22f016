#include "droptext/drop_edit.h"

#include <algorithm>
#include <utility>

#include "droptext/encoding.h"
#include "sys/codepage.h"
#include "text/text_ops.h"

namespace {

constexpr std::uint64_t kLargestNumber = std::uint64_t{1} << 32;

// The ASCII digits at `at` as a number, or nothing when there are none or they pass 2^32; `at` moves past them.
std::optional<std::uint64_t> readNumber(std::string_view text, std::size_t& at) {
    const std::size_t first = at;
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (value > kLargestNumber) return std::nullopt;
    }
    if (at == first) return std::nullopt;
    return value;
}

// "N/M" exactly (ASCII digits), or nothing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> readRate(std::string_view text) {
    std::size_t at = 0;
    const auto numerator = readNumber(text, at);
    if (!numerator || at == text.size() || text[at] != '/') return std::nullopt;
    ++at;
    const auto denominator = readNumber(text, at);
    if (!denominator || at != text.size()) return std::nullopt;
    return std::pair{*numerator, *denominator};
}

// A factor: ASCII digits to the end, not 0.
std::optional<std::uint64_t> readFactor(std::string_view text) {
    std::size_t at = 0;
    const auto factor = readNumber(text, at);
    if (!factor || at != text.size() || *factor == 0) return std::nullopt;
    return factor;
}

std::string rateText(std::uint64_t numerator, std::uint64_t denominator) {
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// GBK text in the file's own encoding; the GBK the edits bring in always converts whole.
std::string encodedAs(std::string_view gbkText, const RawLayout& layout) {
    if (layout.unit == 1 && !layout.utf8) return std::string(gbkText);
    const std::u16string units = gbkToUtf16(gbkText);
    std::string bytes;
    bytes.reserve(units.size() * 3);
    if (layout.unit == 2) {
        for (const char16_t unit : units) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += layout.bigEndian ? high : low;
            bytes += layout.bigEndian ? low : high;
        }
        return bytes;
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | c >> 6);
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | c >> 12);
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | c >> 18);
            bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

// A piece of a line in the file's own bytes as GBK, or nothing when it does not decode whole by itself.
std::optional<std::string> decodedPiece(std::string_view piece, const RawLayout& layout) {
    if (layout.unit == 1 && !layout.utf8) return std::string(piece);
    const auto units = layout.utf8 ? utf8ToUnitsWhole(piece) : utf16ToUnitsWhole(piece, layout.bigEndian);
    if (!units || firstCharacterGbkLacks(*units) != 0) return std::nullopt;
    return utf16ToGbk(*units);
}

bool isBlankUnit(unsigned unit) {
    return unit == ' ' || unit == '\t';
}

// Where the field that begins at `at` of the raw line ends: at the next space or TAB. In GBK the byte after a
// lead byte belongs to its character (B0 20 is one character), as the line rule reads it.
std::size_t rawFieldEnd(std::string_view raw, const RawLine& line, const RawLayout& layout, std::size_t at) {
    const bool gbk = layout.unit == 1 && !layout.utf8;
    while (at < line.end) {
        const unsigned unit = unitAt(raw, at, layout);
        if (isBlankUnit(unit)) break;
        at += gbk && unit >= 0x81 && unit <= 0xFE && at + 1 < line.end ? 2 : static_cast<std::size_t>(layout.unit);
    }
    return at;
}

// The raw span of the line's field `index` (0: the rate, 1: the item), fields being split at runs of spaces and
// TABs after the leading ones; nothing when the line has no such field.
std::optional<std::pair<std::size_t, std::size_t>> rawField(std::string_view raw, const RawLine& line,
                                                            const RawLayout& layout, int index) {
    const auto unit = static_cast<std::size_t>(layout.unit);
    std::size_t at = line.start;
    for (int k = 0;; ++k) {
        while (at < line.end && isBlankUnit(unitAt(raw, at, layout)))
            at += unit;
        if (at == line.end) return std::nullopt;
        const std::size_t end = rawFieldEnd(raw, line, layout, at);
        if (k == index) return std::pair{at, end};
        at = end;
    }
}

// A line the edit changes, as the decoded text judges it.
struct ChosenLine {
    int number = 0;
    int item = 0;
    std::string_view text;  // decoded, without its end
    std::string field;      // the new rate or item
};

// The collapsed view of a decoded line: the line itself when the collapse would not change it.
std::string_view collapsedLine(std::string_view line, std::string& copy) {
    if (line.find('\t') == std::string_view::npos && line.find("  ") == std::string_view::npos) return line;
    copy = collapseBlanks(line);
    return copy;
}

// The raw line with its field `index` made `field`, and that line decoded (for the record of the edit); nothing
// when the raw line's fields are not the collapsed line's (a TAB after a GBK lead byte belongs to its character
// raw, and is a blank of its own once collapsed): then the line is not edited rather than guessed at.
std::optional<std::pair<std::string, std::string>> rewrittenLine(std::string_view raw, const RawLine& line,
                                                                 const RawLayout& layout, const ChosenLine& chosen,
                                                                 int index) {
    std::string copy;
    const std::string_view collapsed = collapsedLine(chosen.text, copy);
    const auto parts = dropLineParts(collapsed);
    const auto span = rawField(raw, line, layout, index);
    if (!parts || !span || chosen.field.empty()) return std::nullopt;
    const std::string_view seen = index == 0 ? parts->rate : *parts->item;
    const auto seenAt = static_cast<std::size_t>(seen.data() - collapsed.data());
    const auto prefix = decodedPiece(raw.substr(line.start, span->first - line.start), layout);
    const auto field = decodedPiece(raw.substr(span->first, span->second - span->first), layout);
    const auto suffix = decodedPiece(raw.substr(span->second, line.end - span->second), layout);
    if (!prefix || !field || !suffix || *field != seen || collapseBlanks(*prefix) != collapsed.substr(0, seenAt) ||
        collapseBlanks(*suffix) != collapsed.substr(seenAt + seen.size()))
        return std::nullopt;
    // The edited line must read back with the new field where the old one stood.
    const std::string after = concatTexts({*prefix, chosen.field, *suffix});
    const std::string afterCollapsed = collapseBlanks(after);
    const auto newParts = dropLineParts(afterCollapsed);
    if (!newParts || (index == 0 ? newParts->rate : newParts->item.value_or("")) != chosen.field) return std::nullopt;
    std::string bytes = concatTexts({raw.substr(line.start, span->first - line.start), encodedAs(chosen.field, layout),
                                     raw.substr(span->second, line.end - span->second)});
    return std::pair{std::move(bytes), after};
}

// The line end of the file: CR LF in its own encoding.
std::string crLfAs(const RawLayout& layout) {
    return encodedAs("\r\n", layout);
}

}  // namespace

std::optional<RateChange> parseRateChange(std::string_view typed) {
    // The multiplication sign as UTF-8 (C3 97) and as GBK (A1 C1), beside the letters.
    for (const std::string_view times : {"x", "X", "\xC3\x97", "\xA1\xC1"}) {
        if (!typed.starts_with(times)) continue;
        const auto factor = readFactor(typed.substr(times.size()));
        if (!factor) return std::nullopt;
        return RateChange{RateChange::Kind::rarer, 0, 0, *factor};
    }
    if (typed.starts_with('/')) {
        const auto factor = readFactor(typed.substr(1));
        if (!factor) return std::nullopt;
        return RateChange{RateChange::Kind::commoner, 0, 0, *factor};
    }
    const auto rate = readRate(typed);
    // 0/M never drops and N/0 breaks the server's division: a health check reports both, so no edit writes them.
    if (!rate || rate->first == 0 || rate->second == 0 || rate->first > rate->second) return std::nullopt;
    return RateChange{RateChange::Kind::set, rate->first, rate->second, 0};
}

std::optional<std::string> changedRate(std::string_view rate, const RateChange& change) {
    const auto old = readRate(rate);
    if (!old) return std::nullopt;
    const auto [numerator, denominator] = *old;
    // A rate the server cannot drop by is its writer's to mend: no change makes it a drop, 1/0 /2 is no 1/1.
    if (numerator == 0 || denominator == 0 || numerator > denominator) return std::nullopt;
    switch (change.kind) {
        case RateChange::Kind::set:
            return rateText(change.numerator, change.denominator);
        case RateChange::Kind::rarer: {
            if (change.factor == 0 || (denominator != 0 && change.factor > kLargestNumber / denominator))
                return std::nullopt;
            return rateText(numerator, denominator * change.factor);
        }
        case RateChange::Kind::commoner: {
            if (change.factor == 0) return std::nullopt;
            // Half up: floor(M/K + 1/2) = floor((2M + K) / 2K), no more than 3·2^32 on top.
            const std::uint64_t rounded = (2 * denominator + change.factor) / (2 * change.factor);
            return rateText(numerator, std::max({rounded, numerator, std::uint64_t{1}}));
        }
    }
    return std::nullopt;
}

std::optional<TextProblem> editDropText(std::string_view raw, const ItemLookup& keys, const DropEdit& edit,
                                        TextBuffer& output, std::vector<EditedLine>* edited, bool* alreadyDrops,
                                        std::string* detail, std::vector<EditedLine>* unchangeable) {
    if (alreadyDrops) *alreadyDrops = false;
    std::string converted;
    std::string_view text;
    RawLayout layout;
    if (const auto problem = decodeDropFile(raw, converted, text, layout, detail)) return problem;
    // What an edit writes must be GBK that converts whole: a broken pair would reach a UTF-8 or UTF-16 table as
    // U+FFFD. A request never holds one; a caller that made its own edit gets the file left alone.
    const std::string_view written = edit.kind == EditKind::rename ? std::string_view(edit.newItem)
                                     : edit.kind == EditKind::add  ? std::string_view(edit.addedLine)
                                                                   : std::string_view();
    if (utf16ToGbk(gbkToUtf16(written)) != written) return TextProblem::notInGbk;
    const std::string_view broughtIn = edit.kind == EditKind::rename ? std::string_view(edit.newItem)
                                       : edit.kind == EditKind::add  ? std::string_view(edit.addedItem)
                                                                     : std::string_view();
    // The lines are judged exactly as cleaning judges them: each one collapsed, by its rate and item.
    std::vector<ChosenLine> chosen;
    bool dropLine = false;
    bool drops = false;
    int lineCount = 0;
    std::string copy;
    for (std::size_t start = 0;;) {
        ++lineCount;
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (const auto parts = dropLineParts(collapsedLine(line, copy))) {
            dropLine = true;
            if (parts->item && !broughtIn.empty() && *parts->item == broughtIn) drops = true;
            const int item = parts->item && edit.kind != EditKind::add ? listedItem(keys, *parts->item) : -1;
            if (item >= 0) {
                std::optional<std::string> field;
                if (edit.kind == EditKind::rename) {
                    field = edit.newItem;
                } else {
                    field = changedRate(parts->rate, edit.rate);
                    if (!field && unchangeable) unchangeable->push_back({lineCount, item, std::string(line), {}});
                }
                const std::string_view old = edit.kind == EditKind::rename ? *parts->item : parts->rate;
                if (field && *field != old) chosen.push_back({lineCount, item, line, std::move(*field)});
            }
        }
        if (end == text.size()) break;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (start == text.size()) break;
    }
    if (!dropLine && !onlyBlanks(text)) return TextProblem::notDropTable;
    if (alreadyDrops) *alreadyDrops = drops;
    output.setText(raw);
    if (edit.kind == EditKind::add ? drops : chosen.empty()) return std::nullopt;
    // The new bytes must be read as the old ones were: a table without a mark is judged by its bytes, and a new
    // name of rare characters can tip the judgement, after which every later run would misread the whole file.
    const EncodingKind encoding = detectTextEncodingOfBytes(raw);
    const std::size_t editedBefore = edited ? edited->size() : 0;
    const auto misread = [&](const std::string& bytes) {
        if (detectTextEncodingOfBytes(bytes) == encoding) return false;
        if (edited) edited->resize(editedBefore);
        return true;
    };

    const std::vector<RawLine> lines = rawLines(raw, layout);
    if (static_cast<int>(lines.size()) != lineCount) return TextProblem::badUtf8;
    if (edit.kind == EditKind::add) {
        const RawLine& last = lines.back();
        std::string bytes(raw);
        if (last.after > last.end) {
            bytes += encodedAs(edit.addedLine, layout);
            bytes += raw.substr(last.end, last.after - last.end);
        } else if (lines.size() == 1 && last.end == last.start) {
            bytes += encodedAs(edit.addedLine, layout) + crLfAs(layout);
        } else {
            // The last line has no end: it gains the end of the line before it, and the file still ends
            // without one.
            const RawLine* before = lines.size() >= 2 ? &lines[lines.size() - 2] : nullptr;
            bytes += before ? std::string(raw.substr(before->end, before->after - before->end)) : crLfAs(layout);
            bytes += encodedAs(edit.addedLine, layout);
        }
        if (misread(bytes)) return TextProblem::encodingWouldChange;
        output.setText(bytes);
        const int number = lines.size() == 1 && last.end == last.start ? 1 : lineCount + 1;
        if (edited) edited->push_back({number, 0, {}, edit.addedLine});
        return std::nullopt;
    }

    const int index = edit.kind == EditKind::rename ? 1 : 0;
    std::string bytes;
    bytes.reserve(raw.size() + 64);
    std::size_t copied = 0;
    bool changed = false;
    for (const ChosenLine& line : chosen) {
        const RawLine& rawLine = lines[static_cast<std::size_t>(line.number - 1)];
        const auto rewritten = rewrittenLine(raw, rawLine, layout, line, index);
        if (!rewritten) continue;
        bytes.append(raw.substr(copied, rawLine.start - copied));
        bytes.append(rewritten->first);
        copied = rawLine.end;
        changed = true;
        if (edited) edited->push_back({line.number, line.item, std::string(line.text), rewritten->second});
    }
    if (!changed) return std::nullopt;
    bytes.append(raw.substr(copied));
    if (misread(bytes)) return TextProblem::encodingWouldChange;
    output.setText(bytes);
    return std::nullopt;
}
