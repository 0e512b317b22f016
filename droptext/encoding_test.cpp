/*
 * Table-driven tests of the byte scanner and the encoding detector: each case pairs bytes with the
 * answer wanted, and a loop runs every case under SCOPED_TRACE, printing the bytes in hex when it
 * fails. The scanner table counts leads and continuations, including forms the scan lets through
 * (overlong, surrogate, FE and FF leads), and places faults after ASCII runs long enough for its
 * eight-byte skip. The detector tables go through the marks, the Unicode test, the rule of a
 * 3-byte sequence, and bytes that read as both UTF-8 and GBK, where the scores decide.
 */
#include "droptext/encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/gbk.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool want;
};

TEST(LooksLikeUtf8, ScansLeadAndContinuationBytes) {
    // Sixteen ASCII bytes, two whole words for the eight-byte skip, so the last three cases meet
    // their stray or cut-off byte after a skipped run rather than at the start; in the last one E7
    // meets '1' where a continuation is due.
    const std::string ascii16 = "1/100 abcdefghij";
    const Utf8Case cases[] = {
        {"no bytes", "", false},
        {"7-bit bytes only", "1/100 abc\r\n", false},
        {"祝福油 in UTF-8", "\xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9", true},
        {"a UTF-8 drop line", "1/100 祝福油\r\n", true},
        {"GBK 祝福油 fails where B8 stands for a lead byte", "1/100 \xD7\xA3\xB8\xA3\xD3\xCD", false},
        {"GBK 香蕉 fails where E3 is no continuation", "1/10 \xCF\xE3\xBD\xB6", false},
        {"a cut-off last character", "1/100 \xE7\xA5\x9D\xE7\xA5", false},
        {"a stray continuation byte", "\x80", false},
        {"ASCII where a continuation is due",
         "\xE7"
         "A",
         false},
        {"2-byte form", "\xC3\xA9", true},
        {"overlong forms pass", "\xC0\x80", true},
        {"surrogate values pass", "\xED\xA0\x80", true},
        {"FE asks for six continuation bytes", "\xFE\x80\x80\x80\x80\x80\x80", true},
        {"FF asks for seven", "\xFF\x80\x80\x80\x80\x80\x80\x80", true},
        {"FF with six is cut off", "\xFF\x80\x80\x80\x80\x80\x80", false},
        {"a stray continuation after a long ASCII run", ascii16 + "\xE7\xA5\x9D" + ascii16 + "xyz\x80", false},
        {"a character after a long ASCII run", ascii16 + ascii16 + "\xE7\xA5\x9D", true},
        {"a character cut off after a long ASCII run", ascii16 + "\xE7" + ascii16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeUtf8(c.bytes), c.want) << hexBytes(c.bytes);
    }
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    EncodingKind want;
};

TEST(DetectTextEncoding, ChecksMarksThenUnicodeTestThenScan) {
    const std::string utf16Line = utf16le(u"1/100 祝福油\r\n");
    // EF BB 80 is itself a 3-byte sequence, and as GBK it pairs EF BB and then 80, so the pairs of
    // 祝福油 start at E7 and its odd last byte B9 meets CR: no GBK reading, hence utf8. A lone FF
    // matches no two-byte mark, and the scan takes it as a lead asking for seven bytes that never
    // come.
    const EncodingCase cases[] = {
        {"EF BB BF and text",
         "\xEF\xBB\xBF"
         "1/100",
         EncodingKind::utf8},
        {"EF BB BF alone", "\xEF\xBB\xBF", EncodingKind::utf8},
        {"EF BB alone goes on and fails the scan", "\xEF\xBB", EncodingKind::ansi},
        {"EF BB 41 goes on and fails the scan",
         "\xEF\xBB"
         "A",
         EncodingKind::ansi},
        {"EF BB then UTF-16LE text goes to the Unicode test", "\xEF\xBB" + utf16le(u"1/100\r\n"),
         EncodingKind::utf16le},
        {"EF BB 80 then a UTF-8 line goes on and passes the scan", "\xEF\xBB\x80" + std::string("1/100 祝福油\r\n"),
         EncodingKind::utf8},
        {"FF FE wins over GBK content", "\xFF\xFE" + gbk("1/100 祝福油"), EncodingKind::utf16le},
        {"FE FF wins over UTF-16LE content", "\xFE\xFF" + utf16Line, EncodingKind::utf16be},
        {"FE FF alone", "\xFE\xFF", EncodingKind::utf16be},
        {"one byte FF matches no mark", "\xFF", EncodingKind::ansi},
        {"BOM-less UTF-16LE", utf16Line, EncodingKind::utf16le},
        {"GBK 祝福油", "1/100 \xD7\xA3\xB8\xA3\xD3\xCD", EncodingKind::ansi},
        {"GBK 香蕉", "1/10 \xCF\xE3\xBD\xB6", EncodingKind::ansi},
        {"UTF-8 without a mark", "\xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9", EncodingKind::utf8},
        {"7-bit text", "1/100 abc\r\n", EncodingKind::ansi},
        {"UTF-8 cut off at the end", "1/100 \xE7\xA5\x9D\xE7\xA5", EncodingKind::ansi},
        // GBK whose every character also reads as a 2-byte UTF-8 sequence: 墨 C4 AB, 伞 C9 A1, 梅 C3 B7.
        {"GBK 墨 伞 梅 that scan as 2-byte UTF-8", "1/1 \xC4\xAB\r\n1/2 \xC9\xA1\r\n1/3 \xC3\xB7", EncodingKind::ansi},
        {"one 3-byte sequence makes it UTF-8", "1/1 \xC4\xAB\r\n1/2 \xE7\xA5\x9D", EncodingKind::utf8},
        {"a 2-byte sequence after a mark is UTF-8 all the same",
         "\xEF\xBB\xBF"
         "1/1 \xC4\xAB",
         EncodingKind::utf8},
        {"no bytes", "", EncodingKind::ansi},
    };
    // The 墨 伞 梅 case stops at longest 2 and is never scored. In the next case the GBK reading
    // pairs C4 AB and E7 A5, then meets 9D as a lead byte with nothing after it, so the text is no
    // GBK and the answer is utf8. Any mark returns before the scan, so C4 AB after EF BB BF is
    // utf8. Empty bytes fail the scan, which needs at least one high byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectTextEncodingOfBytes(c.bytes), c.want) << hexBytes(c.bytes);
    }
}

// Bytes that are valid UTF-8 and valid GBK at once: the literals below are UTF-8 (the source's own encoding),
// gbk() gives GBK. Each row was checked to pass both scans, except where it says otherwise.
TEST(DetectTextEncoding, WeighsTextThatIsBothUtf8AndGbk) {
    // Rows built with gbk() begin as UTF-8 literals and become GBK bytes; the other rows are raw
    // bytes or UTF-8 as written.
    const EncodingCase cases[] = {
        {"GBK 涓丂 reads as UTF-8 丁@ breaking the pair 81 40", "\xE4\xB8\x81\x40", EncodingKind::ansi},
        {"a GBK table of look-alikes", gbk("1/100 璨绘开\r\n1/50 椁跺坊\r\n1/10 涓丂\r\n"), EncodingKind::ansi},
        {"GBK 鸹护 reads as one character beyond the BMP", gbk("1/100 鸹护\r\n"), EncodingKind::ansi},
        {"GBK 幡坚洞啤 reads as three rare letters", gbk("1/2 幡坚洞啤\r\n"), EncodingKind::ansi},
        {"EF BB 80 41 is no better UTF-8 than GBK",
         "\xEF\xBB\x80"
         "A",
         EncodingKind::ansi},
        {"a UTF-8 table of two- and four-character names",
         "1/100 金币\r\n1/50 屠龙\r\n1/20 裁决之杖\r\n1/10 骷髅\r\n1/5 炼狱\r\n1/5 魔杖\r\n", EncodingKind::utf8},
        {"one UTF-8 line of a two-character name", "1/1 金币\r\n", EncodingKind::utf8},
        {"a UTF-8 table with an emoji is still UTF-8", "1/1 金币\r\n1/1 \xF0\x9F\x98\x80\r\n", EncodingKind::utf8},
        {"no GBK: a three-character name cuts the last pair", "1/1 井中月\r\n", EncodingKind::utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectTextEncodingOfBytes(c.bytes), c.want) << hexBytes(c.bytes);
    }
}

}  // namespace
