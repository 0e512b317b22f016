// The rewrite of one drop file in memory and on disk. Input: one byte n, n bytes of items typed with "|",
// then the file. Checked against the plain statement of the line rule (plainCleaning), in both ways of writing:
// only drop lines of listed items go, each told by its number and its item's first place, every other line is
// kept, text without a drop line is no drop table; a second rewrite changes nothing when no run of 179 blanks
// or more was collapsed (but for an emptied file, which gains CR LF), a file left alone stays byte for byte,
// and collapseBlanks agrees with its plain form.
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
    std::vector<std::string> items;
    for (const auto& item : splitAt(input.substr(0, itemsSize), "|"))
        if (!trimSpaces(item).empty()) items.push_back(item);
    const std::string_view raw = input.substr(itemsSize);
    const ItemLookup lookup = lookupOfItems(items);

    TextBuffer output;
    std::vector<DroppedLine> dropped;
    const auto reason = cleanDropText(raw, lookup, output, &dropped);
    const std::string cleaned(output.bytes());
    if (detectTextEncodingOfBytes(raw) == EncodingKind::ansi && reason != TextProblem::holdsNul) {
        for (const bool keepFormat : {false, true}) {
            TextBuffer kept;
            std::vector<DroppedLine> keptDropped;
            const auto keptReason =
                keepFormat ? cleanDropText(raw, lookup, kept, &keptDropped, nullptr, true) : reason;
            const std::string_view got = keepFormat ? kept.bytes() : output.bytes();
            const auto& gotDropped = keepFormat ? keptDropped : dropped;
            const auto want = plainCleaning(std::string(raw), items, keepFormat);
            FUZZ_CHECK(want.has_value() == !keptReason.has_value());
            FUZZ_CHECK(want || keptReason == TextProblem::notDropTable);
            if (!want || keptReason) continue;
            FUZZ_CHECK(got == want->text);
            FUZZ_CHECK(gotDropped.size() == want->dropped.size());
            for (std::size_t i = 0; i < gotDropped.size() && i < want->dropped.size(); ++i) {
                FUZZ_CHECK(gotDropped[i].number == want->dropped[i].first);
                FUZZ_CHECK(gotDropped[i].item == want->dropped[i].second);
            }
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
        const bool untouched = reason == TextProblem::notDropTable;
        FUZZ_CHECK(outcome.notDropTable == untouched);
        FUZZ_CHECK(outcome.leftAlone == (reason.has_value() && !untouched));
        FUZZ_CHECK(!outcome.leftAlone || outcome.reason == textFailure(*reason));
        FUZZ_CHECK(readBack(path) == (reason ? std::string(raw) : cleaned));
    }

    FUZZ_CHECK(collapseBlanks(raw) == collapseBlanksByReplacing(raw));
    return 0;
}
