/*
 * Checks the GBK conversions against fixed byte strings: exact round trips in every direction,
 * replacement of what GBK lacks, lenient and strict decoding of bad GBK, and bad UTF-8. Results
 * are compared as hex text, so a mismatch shows the bytes themselves.
 */
#include "sys/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "testsupport/gbk.h"

namespace {

std::string unitsHex(std::u16string_view units) {
    std::string out;
    char hex[6];
    for (char16_t u : units) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(u));
        out += (out.empty() ? "" : " ") + std::string(hex);
    }
    return out;
}

struct BothWaysCase {
    const char* name;
    std::string gbk;
    std::u16string units;
    std::string utf8;
};

TEST(Codepage, ConvertsGbkCharactersBothWays) {
    // Every case must convert exactly in all four directions, so each text has only one GBK form.
    // The 00 case checks that NUL passes through rather than becoming a replacement.
    const BothWaysCase cases[] = {
        {"祝福油", "\xD7\xA3\xB8\xA3\xD3\xCD", u"\u795D\u798F\u6CB9", "\xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9"},
        {"euro sign is the single byte 80", "\x80", u"\u20AC", "\xE2\x82\xAC"},
        {"full-width space", "\xA1\xA1", u"\u3000", "\xE3\x80\x80"},
        {"brackets of the item keys", "\xA1\xBE\xA1\xBF", u"\u3010\u3011", "\xE3\x80\x90\xE3\x80\x91"},
        {"ASCII", "1/100 a\r\n", u"1/100 a\r\n", "1/100 a\r\n"},
        {"00 passes", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexBytes(utf16ToGbk(c.units)), hexBytes(c.gbk));
        EXPECT_EQ(unitsHex(gbkToUtf16(c.gbk)), unitsHex(c.units));
        EXPECT_EQ(hexBytes(gbkToUtf8(c.gbk)), hexBytes(c.utf8));
        // With '?' as the replacement, any byte lost on the way shows up as 3F in the hex.
        EXPECT_EQ(hexBytes(utf8ToGbk(c.utf8, '?')), hexBytes(c.gbk));
    }
    // Valid GBK followed by ASCII passes the strict conversion whole.
    EXPECT_EQ(gbkToUtf8Strict("\xD7\xA3\xB8\xA3\xD3\xCD.txt"), "\xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9.txt");
}

TEST(Codepage, WritesAQuestionMarkForWhatGbkLacks) {
    const struct {
        const char* name;
        std::u16string units;
        std::string want;
    } cases[] = {
        {"Hangul",
         u"a\uAC00"
         "b",
         "a?b"},
        {"character beyond the BMP is one mark",
         u"a\U0001F600"
         "b",
         "a?b"},
        {"lone high surrogate",
         u"a\xD800"
         "b",
         "a?b"},
        {"lone low surrogate", u"\xDC00", "?"},
        {"high surrogate at the end", u"\xD800", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The character beyond the BMP, a surrogate pair, must give one mark, not two.
        EXPECT_EQ(hexBytes(utf16ToGbk(c.units)), hexBytes(c.want));
    }
}

TEST(Codepage, InvalidGbkIsReplacedLenientlyAndRefusedStrictly) {
    const struct {
        const char* name;
        std::string gbk;
        std::u16string lenient;
        std::string lenientUtf8;
    } cases[] = {
        {"FF", "a\xFF", u"a\uFFFD", "a\xEF\xBF\xBD"},
        {"lead byte at the end", "a\xD7", u"a\uFFFD", "a\xEF\xBF\xBD"},
        {"lead byte before a space", "\xD7 b", u"\uFFFD b", "\xEF\xBF\xBD b"},
        {"trail byte 7F", "\xD7\x7F", u"\uFFFD\x7F", "\xEF\xBF\xBD\x7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In "lead byte before a space", 20 is no trail byte, so D7 alone becomes U+FFFD and the
        // space is read on its own.
        EXPECT_EQ(unitsHex(gbkToUtf16(c.gbk)), unitsHex(c.lenient));
        EXPECT_EQ(hexBytes(gbkToUtf8(c.gbk)), hexBytes(c.lenientUtf8));
        // Every one of these inputs, lenient output aside, must be refused outright by the strict
        // conversion.
        EXPECT_EQ(gbkToUtf8Strict(c.gbk), std::nullopt);
    }
    // A 00 can be in no file name.
    EXPECT_EQ(gbkToUtf8Strict(std::string("a\0", 2)), std::nullopt);
}

TEST(Codepage, Utf8ToGbkReplacesBadBytesAndMissingCharacters) {
    const struct {
        const char* name;
        std::string utf8;
        char replacement;
        std::string want;
    } cases[] = {
        {"bad byte for a name read from disk",
         "a\xB0"
         "b",
         '\xFF',
         "a\xFF"
         "b"},
        {"bad byte for typed text",
         "a\xB0"
         "b",
         '?', "a?b"},
        {"character GBK lacks", "\xEA\xB0\x80", '\xFF', "\xFF"},  // 가
        {"overlong slash is two bad bytes", "\xC0\xAF", '?', "??"},
        {"encoded surrogate is three bad bytes", "\xED\xA0\x80", '?', "???"},
        {"cut sequence", "a\xE7\xA5", '?', "a??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // FF cases check that the given replacement byte, not '?', is what gets written.
        EXPECT_EQ(hexBytes(utf8ToGbk(c.utf8, c.replacement)), hexBytes(c.want));
    }
}

}  // namespace
