#include "sys/unicode_text.h"

#include <cstddef>
#include <cstring>

// Our stand-in for the Windows Unicode test, for text without a byte-order mark. The bytes, read as
// little-endian units, must
//  - be an even number, at least one unit;
//  - hold no unit that text never holds: 0000, a C0 or C1 control other than TAB, LF and CR, a lone
//    surrogate, FFFE or FFFF (this refuses binary data, UTF-32 and NUL padding);
//  - hold at least one ASCII unit (high byte 00) in 16: GBK and UTF-8 text hold no 00 byte at all, so they
//    never pass, and «1/100 祝福油» lines are mostly digits, blanks and CR LF;
//  - keep at least 9 units in 10 in blocks that text uses (Latin, Greek, Cyrillic, punctuation and
//    symbols, CJK with its punctuation, kana, Hangul, full-width forms, surrogate pairs).
// One pass, no allocation: it runs on every drop file.
namespace {

unsigned unitAt(const unsigned char* p, std::size_t i) {
    return p[2 * i] | static_cast<unsigned>(p[2 * i + 1]) << 8;
}

bool inTextBlock(unsigned u) {
    return u < 0x0530 || (u >= 0x2000 && u < 0x2C00) || (u >= 0x3000 && u < 0xA000) || (u >= 0xAC00 && u < 0xD7B0) ||
           (u >= 0xF900 && u < 0xFB00) || (u >= 0xFE30 && u < 0xFE50) || (u >= 0xFF00 && u < 0xFFF0);
}

}  // namespace

bool isTextUnicode(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    // No 00 byte means no ASCII unit: GBK and UTF-8 files end here, at the speed of memchr.
    if (std::memchr(bytes.data(), 0, bytes.size()) == nullptr) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    std::size_t ascii = 0;
    std::size_t textual = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned u = unitAt(p, i);
        if (u < 0x100) {
            if ((u >= 0x20 && u < 0x7F) || u == '\t' || u == '\n' || u == '\r') {
                ++ascii;
            } else if (u < 0xA0) {
                return false;
            }
            ++textual;
        } else if (u >= 0xD800 && u < 0xDC00) {
            if (i + 1 == units) return false;
            const unsigned low = unitAt(p, ++i);
            if (low < 0xDC00 || low >= 0xE000) return false;
            textual += 2;
        } else if ((u >= 0xDC00 && u < 0xE000) || u >= 0xFFFE) {
            return false;
        } else if (inTextBlock(u)) {
            ++textual;
        }
    }
    return ascii * 16 >= units && textual * 10 >= units * 9;
}
