#include "testsupport/reference_models.h"

#include <cstdint>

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

std::string utf8OfUnits(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t v = units[i];
        if (v >= 0xD800 && v <= 0xDBFF && i + 1 < units.size())
            v = 0x10000 + ((v - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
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
