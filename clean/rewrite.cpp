#include "clean/rewrite.h"

#include <algorithm>
#include <vector>

#include "clean/encoding.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBlanks = " \t";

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

}  // namespace

std::string collapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t runStart = std::min(text.find_first_of(kBlanks, i), text.size());
        out.append(text.substr(i, runStart - i));
        const std::size_t runEnd = std::min(text.find_first_not_of(kBlanks, runStart), text.size());
        out.append(collapsedRunLength(runEnd - runStart), ' ');
        i = runEnd;
    }
    return out;
}

std::optional<std::string_view> secondField(std::string_view line) {
    std::size_t memberStart = 0;
    bool pastFirst = false;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            if (pastFirst) return line.substr(memberStart, i - memberStart);
            pastFirst = true;
            memberStart = ++i;
        } else if (static_cast<unsigned char>(line[i]) >= 0x80) {
            if (i + 1 == line.size()) break;  // a lone lead byte ends the scan, as in splitAt
            i += 2;
        } else {
            ++i;
        }
    }
    // The rest is a member only when it is not empty: a trailing space adds none.
    if (pastFirst && memberStart < line.size()) return line.substr(memberStart);
    return std::nullopt;
}

std::optional<LeftAloneReason> cleanDropText(std::string_view raw, const ItemLookup& keys, TextBuffer& output,
                                             std::vector<std::string>* dropped) {
    std::string converted;
    std::string_view decoded;
    if (const auto reason = decodeDropFile(raw, converted, decoded)) return reason;
    if (decoded.find('\0') != std::string_view::npos) return LeftAloneReason::holdsNul;
    const std::string text = collapseBlanks(decoded);

    output.setText("");
    std::string_view previousEnd = kCrLf;
    std::size_t start = 0;
    do {
        const std::size_t end = text.find_first_of("\r\n", start);
        std::string_view line;
        std::string_view lineEnd;
        if (end == std::string::npos) {
            line = std::string_view(text).substr(start);
            lineEnd = previousEnd;
            start = text.size();
        } else {
            line = std::string_view(text).substr(start, end - start);
            const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            lineEnd = std::string_view(text).substr(end, crLf ? 2 : 1);
            start = end + lineEnd.size();
        }
        previousEnd = lineEnd;
        const auto field = secondField(line);
        if (field && isListedItem(keys, *field)) {
            if (dropped) dropped->emplace_back(line);
        } else {
            // After a dropped line, a kept lone CR could meet the LF of a kept empty line and read back as one
            // CR LF, losing that empty line: give the CR its own LF.
            if (line.empty() && lineEnd == "\n" && output.bytes().ends_with('\r')) output.append("\n");
            output.append(line);
            output.append(lineEnd);
        }
    } while (start < text.size());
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
