/*
 * Checks the portable isTextUnicode against byte strings built here. GBK, UTF-8, plain ASCII,
 * UTF-16BE and UTF-32LE must be refused, and UTF-16LE drop lines accepted at any length. UTF-16LE
 * spoiled by an odd length, a lone surrogate, 0000, a control or FFFE must be refused. Each case
 * runs under its own trace name, and a failure prints its first 32 bytes in hex.
 */
#include <gtest/gtest.h>

#include <string>

#include "sys/unicode_text.h"
#include "testsupport/gbk.h"

namespace {

// High byte first, the reverse of utf16le: read back little-endian, '1' becomes 0x3100, so no unit
// falls below 0x100 and the one-ASCII-in-16 rule refuses the drop lines.
std::string utf16be(std::u16string_view units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

// Four little-endian bytes per character: '1' gives 31 00 00 00, whose second unit is 0000, a unit
// text never holds.
std::string utf32le(std::u32string_view chars) {
    std::string bytes;
    for (char32_t c : chars)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>(c >> shift & 0xFF);
    return bytes;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct UnicodeCase {
    const char* name;
    std::string bytes;
    bool want;
};

TEST(IsTextUnicode, TellsUtf16LittleEndianFromOtherText) {
    const std::u16string dropLines = u"1/100 祝福油\r\n1/50 金创药(小量)\r\n1/1000 屠龙\r\n";
    // 36 units, of which "1/9 " and CR LF make 6 ASCII: 6 × 16 = 96 ≥ 36, so the line stays above
    // the ASCII floor while CJK fills the rest.
    const std::u16string chineseHeavy = u"1/9 祝福油祝福油祝福油祝福油祝福油祝福油祝福油祝福油祝福油祝福油\r\n";
    // The GBK, UTF-8, ASCII and ASCII-free UTF-16LE cases hold no 00 byte, so the memchr step
    // refuses them. The private-use case has 2 textual units in 12, below 9 in 10.
    const UnicodeCase cases[] = {
        {"no bytes", "", false},
        {"GBK line, even length", gbk("1/100 祝福油\r\n"), false},
        {"GBK line, odd length", gbk("1/10 香蕉"), false},
        {"GBK drop file", repeated(gbk("1/100 祝福油\r\n1/50 金创药(小量)\r\n"), 40), false},
        {"GBK Chinese only", gbk("祝福油祝福油"), false},
        {"UTF-8 line, odd length", "1/100 祝福油\r\n", false},
        {"UTF-8 Chinese, even length", "祝福", false},
        {"UTF-8 drop file, even length", repeated("1/100 祝福油\r\n", 40), false},
        {"ASCII, two bytes", "ab", false},
        {"ASCII that looks like CJK units", "Bush hid the facts", false},
        {"ASCII drop file", repeated("1/100 abc\r\n", 30), false},
        {"UTF-16LE drop lines", utf16le(dropLines), true},
        {"UTF-16LE drop file", repeated(utf16le(dropLines), 50), true},
        {"UTF-16LE ASCII only", utf16le(u"1/100 abc\r\n"), true},
        {"UTF-16LE one ASCII character", utf16le(u"A"), true},
        {"UTF-16LE mostly Chinese", repeated(utf16le(chineseHeavy), 10), true},
        {"UTF-16LE with a surrogate pair", utf16le(u"1/100 祝福油😀\r\n"), true},
        {"UTF-16LE cut to an odd length", utf16le(dropLines).substr(0, 15), false},
        {"UTF-16LE Chinese without any ASCII", utf16le(u"祝福油祝福油"), false},
        {"UTF-16LE with a lone high surrogate", utf16le(u"1/100 ") + "\x3D\xD8" + utf16le(u"\r\n"), false},
        {"UTF-16LE ending in a high surrogate", utf16le(u"1/100 ") + "\x3D\xD8", false},
        {"UTF-16LE with a lone low surrogate", utf16le(u"1/100 ") + std::string("\x00\xDE", 2) + utf16le(u"\r\n"),
         false},
        {"UTF-16LE with a 0000 unit", utf16le(dropLines) + std::string(2, '\0'), false},
        {"UTF-16LE with a control unit", utf16le(u"1/100 \x01祝福油\r\n"), false},
        {"UTF-16LE with FFFE", utf16le(u"1/100 ") + "\xFE\xFF", false},
        {"UTF-16BE drop lines", utf16be(dropLines), false},
        {"UTF-32LE drop lines", utf32le(U"1/100 祝福油\r\n"), false},
        {"mostly private-use units", utf16le(u"1 \uE000\uE001\uE002\uE003\uE004\uE005\uE006\uE007\uE008\uE009"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTextUnicode(c.bytes), c.want) << hexBytes(c.bytes.substr(0, 32));
    }
}

}  // namespace
