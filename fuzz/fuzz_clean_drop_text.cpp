// The rewrite of one drop file in memory and on disk. Input: one byte n, n bytes of items typed with "|",
// then the file. Checked: a dropped line always carries a listed item, counts for the item whose key holds
// the match, is told by its number and its text as it stands, and an unlisted line is never lost (against
// splitAt and std::string::find); a second rewrite changes nothing when no run of 179 blanks or more was
// collapsed (but for an emptied file, which gains CR LF), a file left alone stays byte for byte, and
// collapseBlanks and the item lookup agree with their plain forms.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "clean/rewrite.h"
#include "droptext/drop_text.h"
#include "droptext/encoding.h"
#include "droptext/item_lookup.h"
#include "fuzz/fuzz_check.h"
#include "sys/tree.h"
#include "testsupport/reference_models.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kOpen = "\xA1\xBE";   // 【
constexpr std::string_view kClose = "\xA1\xBF";  // 】

// Lines without their ends: CR LF, LF, or a lone CR ends one.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    do {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.emplace_back(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    } while (start < text.size());
    return lines;
}

// Where the line's key first occurs in the keys, or npos.
std::size_t keyAt(const std::string& keys, std::string_view line) {
    const std::vector<std::string> fields = splitAt(line, " ");
    return fields.size() >= 2 ? keys.find(concatTexts({kOpen, fields[1], kClose})) : std::string::npos;
}

bool listed(const std::string& keys, std::string_view line) {
    return keyAt(keys, line) != std::string::npos;
}

bool hasLongBlankRun(std::string_view text) {
    std::size_t run = 0;
    for (char c : text) {
        run = c == ' ' || c == '\t' ? run + 1 : 0;
        if (run >= 179) return true;
    }
    return false;
}

std::string scratchFolder() {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

std::string readBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t itemsSize = std::min<std::size_t>(data[0] % 32, input.size());
    std::string keys;
    std::vector<std::size_t> keySizes;
    std::vector<std::size_t> keyEnds;
    for (const auto& item : splitAt(input.substr(0, itemsSize), "|")) {
        if (trimSpaces(item).empty()) continue;
        keys += concatTexts({kOpen, item, kClose});
        keySizes.push_back(kOpen.size() + item.size() + kClose.size());
        keyEnds.push_back(keys.size());
    }
    const std::string_view raw = input.substr(itemsSize);
    const ItemLookup lookup = buildItemLookup(keys, keySizes);

    TextBuffer output;
    std::vector<DroppedLine> dropped;
    const auto reason = cleanDropText(raw, lookup, output, &dropped);
    const std::string cleaned(output.bytes());

    for (const auto& line : dropped) {
        const std::size_t at = keyAt(keys, collapseBlanks(line.text));
        FUZZ_CHECK(at != std::string::npos);
        FUZZ_CHECK(line.item == std::upper_bound(keyEnds.begin(), keyEnds.end(), at) - keyEnds.begin());
    }
    if (!reason && detectTextEncodingOfBytes(raw) == EncodingKind::ansi) {
        // Every line of the collapsed text is either dropped (listed) or kept in order (unlisted); a dropped one
        // is told by its number and its line as it stands in the file.
        const std::vector<std::string> rawLines = linesOf(raw);
        const std::vector<std::string> collapsedLines = linesOf(collapseBlanks(raw));
        FUZZ_CHECK(rawLines.size() == collapsedLines.size());
        std::vector<std::string> wantKept;
        std::vector<DroppedLine> wantDropped;
        for (std::size_t i = 0; i < collapsedLines.size(); ++i) {
            if (!listed(keys, collapsedLines[i])) {
                wantKept.push_back(collapsedLines[i]);
            } else {
                wantDropped.push_back({static_cast<int>(i + 1), 0, rawLines[i]});
            }
        }
        FUZZ_CHECK(dropped.size() == wantDropped.size());
        for (std::size_t i = 0; i < dropped.size() && i < wantDropped.size(); ++i) {
            FUZZ_CHECK(dropped[i].number == wantDropped[i].number);
            FUZZ_CHECK(dropped[i].text == wantDropped[i].text);
        }
        if (wantKept.empty()) {
            FUZZ_CHECK(cleaned.empty());
        } else {
            FUZZ_CHECK(linesOf(cleaned) == wantKept);
        }
    }
    // Only when the new bytes still read as GBK: dropping a line can leave GBK bytes that are valid UTF-8,
    // which the detector then converts (a known limit of detection by content).
    if (!reason && !hasLongBlankRun(raw) && detectTextEncodingOfBytes(cleaned) == EncodingKind::ansi) {
        TextBuffer again;
        std::vector<DroppedLine> droppedAgain;
        const auto secondReason = cleanDropText(cleaned, lookup, again, &droppedAgain);
        // Left alone is unchanged too: GBK output may look like UTF-8 that GBK cannot hold.
        if (!secondReason) {
            FUZZ_CHECK(droppedAgain.empty());
            // A file whose every line went is empty, and an empty file gains a line end: once, then it stays.
            FUZZ_CHECK(again.bytes() == (cleaned.empty() ? "\r\n" : cleaned));
        }
    }

    // On disk: a file left alone or unchanged keeps its bytes; a changed one holds exactly the new bytes.
    static const std::string folderPath = scratchFolder();
    static const std::string name = "velmora-fuzz-" + std::to_string(getpid()) + ".txt";
    {
        const std::string path = folderPath + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(raw.data(), static_cast<std::streamsize>(raw.size()));
        TreeError error = TreeError::none;
        const TreeDirectory folder = openTreeRoot(folderPath, error);
        DropFileBuffers buffers;
        const DropFileOutcome outcome = rewriteDropFile({folder, name, {}, {}}, lookup, {}, nullptr, buffers);
        FUZZ_CHECK(outcome.leftAlone == reason.has_value());
        FUZZ_CHECK(!reason || outcome.reason == textFailure(*reason));
        FUZZ_CHECK(readBack(path) == (reason ? std::string(raw) : cleaned));
    }

    FUZZ_CHECK(collapseBlanks(raw) == collapseBlanksByReplacing(raw));
    for (std::size_t i = 0; i + 1 < raw.size() && i < 64; i += 3) {
        const std::string_view piece = raw.substr(i, 1 + static_cast<unsigned char>(raw[i]) % 6);
        FUZZ_CHECK(occursInKeys(lookup, piece) == (!piece.empty() && keys.find(piece) != std::string::npos));
    }
    return 0;
}
