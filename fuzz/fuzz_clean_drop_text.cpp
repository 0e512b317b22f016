// The rewrite of one drop file in memory and on disk. Input: one byte n, n bytes of items typed with "|",
// then the file. Checked: a dropped line always carries a listed item and an unlisted line is never lost
// (against splitAt and std::string::find), a second rewrite changes nothing when no run of 179 blanks or
// more was collapsed (but for an emptied file, which gains CR LF), a file left alone stays byte for byte, and
// collapseBlanks and the item lookup agree with their plain forms.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "clean/encoding.h"
#include "clean/item_lookup.h"
#include "clean/rewrite.h"
#include "fuzz/fuzz_check.h"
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

bool listed(const std::string& keys, std::string_view line) {
    const std::vector<std::string> fields = splitAt(line, " ");
    return fields.size() >= 2 && keys.find(concatTexts({kOpen, fields[1], kClose})) != std::string::npos;
}

bool hasLongBlankRun(std::string_view text) {
    std::size_t run = 0;
    for (char c : text) {
        run = c == ' ' || c == '\t' ? run + 1 : 0;
        if (run >= 179) return true;
    }
    return false;
}

std::string collapseByReplacing(std::string_view text) {
    TextBuffer b;
    b.setText(text);
    b.replaceAll("\t", " ", true);
    for (std::string_view run : {"     ", "     ", "    ", "   ", "  "})
        b.replaceAll(run, " ", true);
    return std::string(b.bytes());
}

std::string scratchPath() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(base) + "/velmora-fuzz-" + std::to_string(getpid()) + ".txt";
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
    for (const auto& item : splitAt(input.substr(0, itemsSize), "|"))
        if (!trimSpaces(item).empty()) keys += concatTexts({kOpen, item, kClose});
    const std::string_view raw = input.substr(itemsSize);
    const ItemLookup lookup = buildItemLookup(keys);

    TextBuffer output;
    std::vector<std::string> dropped;
    const auto reason = cleanDropText(raw, lookup, output, &dropped);
    const std::string cleaned(output.bytes());

    for (const auto& line : dropped)
        FUZZ_CHECK(listed(keys, line));
    if (!reason && detectTextEncodingOfBytes(raw) == EncodingKind::ansi) {
        // Every line of the collapsed text is either dropped (listed) or kept in order (unlisted).
        std::vector<std::string> wantKept;
        std::vector<std::string> wantDropped;
        for (auto& line : linesOf(collapseBlanks(raw)))
            (listed(keys, line) ? wantDropped : wantKept).push_back(std::move(line));
        FUZZ_CHECK(dropped == wantDropped);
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
        std::vector<std::string> droppedAgain;
        const auto secondReason = cleanDropText(cleaned, lookup, again, &droppedAgain);
        // Left alone is unchanged too: GBK output may look like UTF-8 that GBK cannot hold.
        if (!secondReason) {
            FUZZ_CHECK(droppedAgain.empty());
            // A file whose every line went is empty, and an empty file gains a line end: once, then it stays.
            FUZZ_CHECK(again.bytes() == (cleaned.empty() ? "\r\n" : cleaned));
        }
    }

    // On disk: a file left alone or unchanged keeps its bytes; a changed one holds exactly the new bytes.
    static const std::string path = scratchPath();
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(raw.data(), static_cast<std::streamsize>(raw.size()));
        TextBuffer source;
        TextBuffer out;
        const auto fileReason = rewriteDropFile(path, source, out, lookup);
        FUZZ_CHECK(fileReason == reason);
        FUZZ_CHECK(readBack(path) == (reason ? std::string(raw) : cleaned));
    }

    FUZZ_CHECK(collapseBlanks(raw) == collapseByReplacing(raw));
    for (std::size_t i = 0; i + 1 < raw.size() && i < 64; i += 3) {
        const std::string_view piece = raw.substr(i, 1 + static_cast<unsigned char>(raw[i]) % 6);
        FUZZ_CHECK(occursInKeys(lookup, piece) == (!piece.empty() && keys.find(piece) != std::string::npos));
    }
    return 0;
}
