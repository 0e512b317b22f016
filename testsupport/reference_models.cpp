/*
 * Reference versions of text rules, built only from simple scans. plainCleaning collapses blanks
 * with collapseBlanksByReplacing, which chains replaceAll; cuts lines with linesWithEnds; uses
 * isRate to find drop lines; and matches each drop line's second member against the items.
 */
#include "testsupport/reference_models.h"

#include <cstdint>

#include "text/text_ops.h"

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position without moving the cursor.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t cursor = 0;
    // Each search starts past the last occurrence, so "aaa" with "aa" → "b" gives "ba".
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, cursor)) {
        out.append(text, cursor, at - cursor);
        out.append(to);
        cursor = at + from.size();
    }
    out.append(text, cursor);
    return out;
}

std::string collapseBlanksByReplacing(std::string_view text) {
    std::string out = replaceAll(text, "\t", " ");
    // Each replacement runs over the whole output of the one before it, so the order of the runs
    // changes the result.
    for (std::string_view run : {"     ", "     ", "    ", "   ", "  "})
        out = replaceAll(out, run, " ");
    return out;
}

std::string utf8OfUnits(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t v = units[i];
        // A high surrogate with a unit after it is combined with that unit: D83D DE00 gives
        // 0x1F600.
        if (v >= 0xD800 && v <= 0xDBFF && i + 1 < units.size())
            v = 0x10000 + ((v - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
            // Two bytes: U+00E9 gives C3 A9.
            out += {static_cast<char>(0xC0 | v >> 6), static_cast<char>(0x80 | (v & 0x3F))};
        } else if (v < 0x10000) {
            out += {static_cast<char>(0xE0 | v >> 12), static_cast<char>(0x80 | (v >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (v & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | v >> 18), static_cast<char>(0x80 | (v >> 12 & 0x3F)),
                    static_cast<char>(0x80 | (v >> 6 & 0x3F)), static_cast<char>(0x80 | (v & 0x3F))};
        }
    }
    return out;
}

namespace {

bool isRate(const std::string& field) {
    const std::size_t slash = field.find('/');
    // Digits are required on both sides of a single slash: "1/10" passes; "/5", "5/" and "1/2/3"
    // do not.
    if (slash == std::string::npos || slash == 0 || slash + 1 == field.size()) return false;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (i != slash && (field[i] < '0' || field[i] > '9')) return false;
    return true;
}

// Lines with their own ends ("" for a last line without one), cut at CR LF, LF or a lone CR.
std::vector<std::pair<std::string, std::string>> linesWithEnds(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t start = 0;
    do {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.emplace_back(text.substr(start), "");
            break;
        }
        // CR LF counts as one end; a lone CR or LF counts as one byte.
        const std::string lineEnd = text.compare(end, 2, "\r\n") == 0 ? "\r\n" : text.substr(end, 1);
        lines.emplace_back(text.substr(start, end - start), lineEnd);
        start = end + lineEnd.size();
    } while (start < text.size());
    return lines;
}

}  // namespace

std::optional<PlainCleaning> plainCleaning(const std::string& raw, const std::vector<std::string>& items,
                                           bool keepFormat) {
    // Collapsing leaves CR and LF alone, so both lists have the same lines and original[i] matches
    // collapsed[i].
    const auto collapsed = linesWithEnds(collapseBlanksByReplacing(raw));
    const auto original = linesWithEnds(raw);
    PlainCleaning cleaning;
    std::string previousEnd = "\r\n";
    bool dropLine = false;
    for (std::size_t i = 0; i < collapsed.size(); ++i) {
        const auto& [line, lineEnd] = collapsed[i];
        std::size_t first = 0;
        while (first < line.size() && line[first] == ' ')
            ++first;
        const auto fields = splitAt(line.substr(first), " ");
        const bool isDropLine = !fields.empty() && isRate(fields[0]);
        dropLine = dropLine || isDropLine;
        int item = -1;
        // The first matching item wins; an empty item never matches.
        for (std::size_t k = 0; isDropLine && fields.size() >= 2 && k < items.size() && item < 0; ++k)
            if (!items[k].empty() && items[k] == fields[1]) item = static_cast<int>(k);
        const std::string end = lineEnd.empty() ? previousEnd : lineEnd;
        previousEnd = end;
        if (item >= 0) {
            cleaning.dropped.emplace_back(static_cast<int>(i + 1), item);
            continue;
        }
        if (keepFormat) {
            cleaning.text += original[i].first + original[i].second;
            continue;
        }
        // A lone CR kept after a dropped line must not swallow the LF of an empty line that follows.
        if (line.empty() && end == "\n" && !cleaning.text.empty() && cleaning.text.back() == '\r')
            cleaning.text += "\n";
        cleaning.text += line + end;
    }
    const std::string rest = replaceAll(raw, "\xA1\xA1", "");
    // After those pairs are removed, text with no drop line that is not all blanks gives nothing:
    // "abc\r\n" gives nothing, while " \r\n" gives a cleaning.
    if (!dropLine && rest.find_first_not_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return cleaning;
}
