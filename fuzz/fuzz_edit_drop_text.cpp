// The edits of one drop file in memory. Input: one byte k (k % 3 picks rename, rate or add), one byte n, n bytes
// "OLD|NEW" (the item and the new name, or the added line's item), then the file. Checked: an edit changes only
// the lines cleaning would remove for the same item and keeps the file's line count; a file left alone or
// unchanged comes out byte for byte; a rename to a name the file does not hold, renamed back, gives the file
// again; a rate set twice changes nothing the second time; an added line leaves the file's bytes in front of it,
// and a second add of the same item adds nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "droptext/drop_edit.h"
#include "droptext/drop_text.h"
#include "droptext/item_lookup.h"
#include "fuzz/fuzz_check.h"
#include "sys/codepage.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

// A name an edit may bring in: one field of GBK that converts whole, no blank, no "|", no control byte, not empty.
bool isOneField(std::string_view name) {
    if (name.empty() || utf16ToGbk(gbkToUtf16(name)) != name) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F || c == '|';
    });
}

int lineCount(std::string_view raw) {
    std::string converted;
    std::string_view text;
    RawLayout layout;
    if (decodeDropFile(raw, converted, text, layout, nullptr)) return -1;
    return static_cast<int>(rawLines(raw, layout).size());
}

std::string decodedText(std::string_view raw) {
    std::string converted;
    std::string_view text;
    RawLayout layout;
    if (decodeDropFile(raw, converted, text, layout, nullptr)) return {};
    return std::string(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int kind = data[0] % 3;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t namesSize = std::min<std::size_t>(data[1] % 32, input.size());
    const std::vector<std::string> names = splitAt(input.substr(0, namesSize), "|");
    const std::string_view raw = input.substr(namesSize);
    const std::string oldItem = names.empty() ? std::string() : names[0];
    const std::string newItem = names.size() > 1 ? names[1] : std::string();
    if (!isOneField(oldItem)) return 0;
    const ItemLookup keys = lookupOfItems({oldItem});

    DropEdit edit;
    edit.kind = kind == 0 ? EditKind::rename : kind == 1 ? EditKind::rate : EditKind::add;
    if (edit.kind == EditKind::rename) {
        if (!isOneField(newItem) || newItem == oldItem) return 0;
        edit.newItem = newItem;
    } else if (edit.kind == EditKind::rate) {
        edit.rate = {RateChange::Kind::set, 1, 77, 0};
    } else {
        edit.addedLine = "1/77 " + oldItem;
        edit.addedItem = oldItem;
    }

    TextBuffer output;
    std::vector<EditedLine> edited;
    bool alreadyDrops = false;
    const auto problem = editDropText(raw, keys, edit, output, &edited, &alreadyDrops);
    const std::string out(output.bytes());
    if (problem) return 0;  // nothing to check of a file left alone: its caller writes nothing
    if (edited.empty()) {
        FUZZ_CHECK(out == raw);
        return 0;
    }

    // The lines cleaning would remove for the same item are the only ones an edit may touch.
    TextBuffer cleaned;
    std::vector<DroppedLine> dropped;
    const auto cleanProblem = cleanDropText(raw, keys, cleaned, &dropped, nullptr, true);
    FUZZ_CHECK(!cleanProblem);
    if (edit.kind != EditKind::add) {
        for (const EditedLine& line : edited)
            FUZZ_CHECK(std::any_of(dropped.begin(), dropped.end(),
                                   [&](const DroppedLine& d) { return d.number == line.number; }));
        FUZZ_CHECK(lineCount(out) == lineCount(raw));
    } else {
        FUZZ_CHECK(edited.size() == 1 && !alreadyDrops && dropped.empty());
        // An empty file's one empty line becomes the added one.
        FUZZ_CHECK(lineCount(out) == lineCount(raw) + (decodedText(raw).empty() ? 0 : 1));
    }

    TextBuffer again;
    std::vector<EditedLine> againEdited;
    bool againDrops = false;
    switch (edit.kind) {
        case EditKind::rename: {
            // Back again, when the new name was nowhere in the file, gives the file byte for byte.
            if (decodedText(raw).find(newItem) != std::string::npos) break;
            DropEdit back;
            back.kind = EditKind::rename;
            back.newItem = oldItem;
            FUZZ_CHECK(!editDropText(out, lookupOfItems({newItem}), back, again, &againEdited));
            FUZZ_CHECK(againEdited.size() == edited.size());
            FUZZ_CHECK(again.bytes() == raw);
            break;
        }
        case EditKind::rate:
            FUZZ_CHECK(!editDropText(out, keys, edit, again, &againEdited));
            FUZZ_CHECK(againEdited.empty() && again.bytes() == out);
            break;
        case EditKind::add:
            FUZZ_CHECK(out.size() >= raw.size());
            FUZZ_CHECK(!editDropText(out, keys, edit, again, &againEdited, &againDrops));
            FUZZ_CHECK(againDrops && againEdited.empty() && again.bytes() == out);
            break;
    }
    return 0;
}
