#include "testsupport/reference_models.h"

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t cursor = 0;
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
    for (std::string_view run : {"     ", "     ", "    ", "   ", "  "})
        out = replaceAll(out, run, " ");
    return out;
}
