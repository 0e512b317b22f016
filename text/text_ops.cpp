#include "text/text_ops.h"

#include <cstdint>

namespace {

constexpr unsigned char kFullWidthSpaceByte = 0xA1;  // 全角空格 is A1 A1

unsigned char byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Only 81..FE start a two-byte character; 80 (the euro sign) and FF are characters of one byte.
bool isLeadByte(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

bool isFullWidthSpaceAt(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && byteAt(s, i) == kFullWidthSpaceByte && byteAt(s, i + 1) == kFullWidthSpaceByte;
}

// Length of the sequence at `i` with its value in `value`, or 0 where decoding stops for good: a stray
// continuation byte, FE or FF, a bad continuation byte, or a sequence cut off by the end. Nothing else is
// checked: overlong forms, surrogates and values above 10FFFF all come out as their value.
std::size_t decodeSequence(std::string_view bytes, std::size_t i, std::uint32_t& value) {
    const unsigned char lead = byteAt(bytes, i);
    std::size_t length = 0;
    if (lead < 0x80) {
        value = lead;
        return 1;
    } else if (lead < 0xC0) {
        return 0;
    } else if (lead < 0xE0) {
        length = 2, value = lead & 0x1Fu;
    } else if (lead < 0xF0) {
        length = 3, value = lead & 0x0Fu;
    } else if (lead < 0xF8) {
        length = 4, value = lead & 0x07u;
    } else if (lead < 0xFC) {
        length = 5, value = lead & 0x03u;
    } else if (lead < 0xFE) {
        length = 6, value = lead & 0x01u;
    } else {
        return 0;
    }
    if (bytes.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byteAt(bytes, i + k);
        if ((next & 0xC0u) != 0x80u) return 0;
        value = value << 6 | (next & 0x3Fu);
    }
    return length;
}

bool isSurrogate(std::uint32_t value) {
    return value >= 0xD800 && value <= 0xDFFF;
}

// Values above 10FFFF wrap into 10000..10FFFF instead of being refused (a 6-byte form reaches 7FFFFFFF).
void appendUnits(std::u16string& units, std::uint32_t value) {
    if (value <= 0xFFFF) {
        units += static_cast<char16_t>(value);
        return;
    }
    const std::uint32_t w = (value - 0x10000) % 0x100000;
    units += static_cast<char16_t>(0xD800 + (w >> 10));
    units += static_cast<char16_t>(0xDC00 + (w & 0x3FF));
}

}  // namespace

std::string trimSpaces(std::string_view text) {
    const std::size_t size = text.size();
    std::size_t start = 0;
    while (start < size) {
        if (text[start] == ' ') {
            ++start;
        } else if (isFullWidthSpaceAt(text, start)) {
            start += 2;
        } else {
            break;
        }
    }
    // Walk by character from `start`, remembering where the latest unbroken run of blanks began.
    std::size_t end = size;
    std::size_t runStart = std::string_view::npos;
    std::size_t i = start;
    while (i < size) {
        const unsigned char b = byteAt(text, i);
        if (isLeadByte(b) && i + 1 == size) {
            // A lead byte with no second byte: the text ends before it, and blanks in front of it stay.
            end = i;
            runStart = std::string_view::npos;
            break;
        }
        const bool blank = b == ' ' || isFullWidthSpaceAt(text, i);
        if (!blank) {
            runStart = std::string_view::npos;
        } else if (runStart == std::string_view::npos) {
            runStart = i;
        }
        i += isLeadByte(b) ? 2 : 1;
    }
    if (runStart != std::string_view::npos) end = runStart;
    if (end <= start) return {};
    return std::string(text.substr(start, end - start));
}

std::vector<std::string> splitAt(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> members;
    if (text.empty()) return members;
    if (delimiter.empty()) {
        members.emplace_back(text);
        return members;
    }
    const std::size_t size = text.size();
    std::size_t memberStart = 0;
    std::size_t i = 0;
    while (size - i >= delimiter.size()) {
        if (text.compare(i, delimiter.size(), delimiter) == 0) {
            members.emplace_back(text.substr(memberStart, i - memberStart));
            i += delimiter.size();
            memberStart = i;
            continue;
        }
        if (!isLeadByte(byteAt(text, i))) {
            ++i;
        } else if (i + 1 < size) {
            i += 2;
        } else {
            break;
        }
    }
    if (memberStart < size) members.emplace_back(text.substr(memberStart));
    return members;
}

bool endsWithCharacter(std::string_view text, char c) {
    std::size_t i = 0;
    std::size_t last = std::string_view::npos;
    while (i < text.size()) {
        last = i;
        i += isLeadByte(byteAt(text, i)) && i + 1 < text.size() ? 2 : 1;
    }
    return last != std::string_view::npos && last + 1 == text.size() && text[last] == c;
}

std::string concatTexts(std::initializer_list<std::string_view> parts) {
    std::size_t total = 0;
    for (std::string_view part : parts)
        total += part.size();
    std::string out;
    out.reserve(total);
    for (std::string_view part : parts)
        out += part;
    return out;
}

// std::to_string of an int is "%d", which no locale changes.
std::string intToText(int n) {
    return std::to_string(n);
}

std::string hexOf(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += {kHex[b >> 4], kHex[b & 15]};
    }
    return hex;
}

std::optional<std::string> bytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (const char c : hex.substr(i, 2)) {
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else {
                return std::nullopt;
            }
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::optional<std::u16string> utf8ToUnitsWhole(std::string_view bytes, char32_t* surrogate) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::u16string units;
    units.reserve(bytes.size());
    std::uint32_t value = 0;
    for (std::size_t i = 0, length = 0; i < bytes.size(); i += length) {
        length = decodeSequence(bytes, i, value);
        if (length == 0) return std::nullopt;
        // A surrogate value is no character, so even a "pair" of them is not text (CESU-8 included).
        if (isSurrogate(value)) {
            if (surrogate) *surrogate = value;
            return std::nullopt;
        }
        appendUnits(units, value);
    }
    return units;
}

std::optional<std::u16string> utf16ToUnitsWhole(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned high = bigEndian ? byteAt(bytes, i) : byteAt(bytes, i + 1);
        const unsigned low = bigEndian ? byteAt(bytes, i + 1) : byteAt(bytes, i);
        units += static_cast<char16_t>(high << 8 | low);
    }
    if (!units.empty() && units.front() == 0xFEFF) units.erase(0, 1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] >= 0xDC00 && units[i] <= 0xDFFF) return std::nullopt;
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        }
    }
    return units;
}
