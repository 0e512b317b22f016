#include "droptext/drop_edit.h"

std::optional<RateChange> parseRateChange(std::string_view) {
    return std::nullopt;
}

std::optional<std::string> changedRate(std::string_view, const RateChange&) {
    return std::nullopt;
}

std::optional<TextProblem> editDropText(std::string_view raw, const ItemLookup&, const DropEdit&, TextBuffer& output,
                                        std::vector<EditedLine>*, bool*, std::string*) {
    output.setText(raw);
    return std::nullopt;
}
