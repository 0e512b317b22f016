/*
 * Table tests for the GBK-aware text operations and the UTF-8 and UTF-16 decoders; each case names
 * a rule, and SCOPED_TRACE attaches that name to any failing expectation. The GBK cases put 20,
 * 5C, 7C and A1 as second bytes of two-byte characters to show that trimSpaces, splitAt and
 * endsWithCharacter walk by character. They put 80 and FF beside those to show that both are
 * characters of one byte. The decoder cases compare through shown, so a mismatch prints the units
 * in hex, and an empty result stays distinct from nothing.
 */
#include "text/text_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/gbk.h"

namespace {

using Members = std::vector<std::string>;

constexpr std::string_view kZhuFuYou = "\xD7\xA3\xB8\xA3\xD3\xCD";  // 祝福油
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";            // 全角空格

struct TextCase {
    const char* name;
    std::string text;
    std::string want;
};

TEST(TrimSpaces, RemovesOnlySpacesAndFullWidthSpacesAtTheEnds) {
    const std::string fw(kFullWidthSpace);
    // In "\xB0\xA1" + fw, the walk steps over B0 A1 as one character and finds A1 A1 at index 2,
    // which is trimmed; a walk by byte would pair the A1 at index 1 with the one after it and cut
    // into the character.
    const TextCase cases[] = {
        {"spaces both sides", "  abc  ", "abc"},
        {"full-width spaces both sides", fw + "abc" + fw, "abc"},
        {"inner blanks stay", " a b ", "a b"},
        {"inner full-width space stays", "a" + fw + "b", "a" + fw + "b"},
        {"only blanks", " " + fw + "  " + fw, ""},
        {"empty", "", ""},
        {"TAB, CR and LF stay", "\tabc\r\n", "\tabc\r\n"},
        {"lone lead byte at the end goes, the space before it stays", "ab \xB0", "ab "},
        {"lone lead byte alone", "\xB0", ""},
        {"lone A1 at the start is no blank",
         "\xA1"
         "a",
         "\xA1"
         "a"},
        {"A1 A2 at the end is no blank", "a\xA1\xA2", "a\xA1\xA2"},
        // B0 A1 is one character, so the A1 A1 that follows starts on a character boundary.
        {"full-width space after a character", "\xB0\xA1" + fw, "\xB0\xA1"},
        // B0 20 is one character, so its 20 is no space.
        {"space as second byte stays", "a\xB0\x20", "a\xB0\x20"},
        {"blank run broken by a character", "a  b  ", "a  b"},
        // Only 81..FE start two-byte characters: 80 (the euro sign) and FF are characters of one byte.
        {"the euro sign at the end stays", "tree\x80", "tree\x80"},
        {"FF at the end stays", "tree\xFF", "tree\xFF"},
        {"a space after the euro sign is a blank", "\x80 ", "\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides go through hexBytes, so a failure shows every byte, 00 and high bytes
        // included.
        EXPECT_EQ(hexBytes(trimSpaces(c.text)), hexBytes(c.want));
    }
}

struct SplitCase {
    const char* name;
    std::string text;
    Members want;
};

TEST(SplitAt, BarKeepsEmptyMembersButNotATrailingOne) {
    // A delimiter at the very end leaves memberStart at the text's end, so no member follows it:
    // "|" pushes one empty member and stops, and "||" pushes two.
    const SplitCase cases[] = {
        {"two members", "a|b", {"a", "b"}},
        {"doubled bar keeps the empty member", "a||b", {"a", "", "b"}},
        {"leading bar gives an empty first member", "|a", {"", "a"}},
        {"trailing bar adds no member", "a|", {"a"}},
        {"a lone bar is one empty member", "|", {""}},
        {"two bars are two empty members", "||", {"", ""}},
        {"empty text gives no member", "", {}},
        {"no bar gives the whole text", "abc", {"abc"}},
        {"7C inside 亅 is no bar",
         "a\x81\x7C"
         "b",
         {"a\x81\x7C"
          "b"}},
        {"bar after a two-byte character", "\x81\x7C|b", {"\x81\x7C", "b"}},
        {"lone lead byte at the end stays in the last member", "a|\xB0", {"a", "\xB0"}},
        {"a bar after the euro sign separates", "\x80|b", {"\x80", "b"}},
        {"a bar after FF separates", "\xFF|b", {"\xFF", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitAt(c.text, "|"), c.want);
    }
}

TEST(SplitAt, SpaceSplitsDropLines) {
    const std::string item(kZhuFuYou);
    // The leading space ends an empty first member, while the trailing one, like a trailing bar,
    // adds nothing.
    const SplitCase cases[] = {
        {"leading space gives an empty first field", " 1/100 " + item, {"", "1/100", item}},
        {"trailing space adds no field", "1/100 " + item + " ", {"1/100", item}},
        // 20 as the second byte of a character (B0 20) is no field separator.
        {"space as a second byte", "a\xB0 b c", {"a\xB0 b", "c"}},
        {"a space after the euro sign separates", "1/1 \x80 b", {"1/1", "\x80", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitAt(c.text, " "), c.want);
    }
}

TEST(EndsWithCharacter, LooksAtTheLastCharacterNotTheLastByte) {
    // In the lone-lead case, B0 has a byte after it, so B0 5C walks as one character starting at
    // B0 and the text does not end in a backslash.
    const struct {
        const char* name;
        std::string text;
        bool endsWithBackslash;
    } cases[] = {
        {"a separator of its own", "D:\\Data\\", true},
        {"the 5C ending 淺 (9C 5C) is a second byte", "D:\\\x9C\x5C", false},
        {"a separator after 淺", "D:\\\x9C\x5C\\", true},
        {"after the euro sign", "\x80\\", true},
        {"a lone lead byte before it", "\xB0\\", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endsWithCharacter(c.text, '\\'), c.endsWithBackslash);
    }
}

TEST(SplitAt, LongerDelimiterNeedsRoomAtTheEnd) {
    // At "b\r" fewer bytes remain than the delimiter holds, so the loop stops and they stay in the
    // last member as text.
    EXPECT_EQ(splitAt("a\r\nb\r", "\r\n"), (Members{"a", "b\r"}));
    EXPECT_EQ(splitAt("\r\n\r\n", "\r\n"), (Members{"", ""}));
}

TEST(SmallOperations, FollowTheirOneLineRules) {
    EXPECT_EQ(intToText(0), "0");
    EXPECT_EQ(intToText(12), "12");
    EXPECT_EQ(intToText(-7), "-7");
    // INT_MIN has no positive counterpart in int, and std::to_string still spells it whole.
    EXPECT_EQ(intToText(INT_MIN), "-2147483648");
    EXPECT_EQ(concatTexts({"\xA1\xBE", kZhuFuYou, "\xA1\xBF"}),
              "\xA1\xBE\xD7\xA3\xB8\xA3\xD3\xCD\xA1\xBF");  // 【祝福油】
}

TEST(Hex, SpellsBytesAndReadsOnlyWhatItSpells) {
    EXPECT_EQ(hexOf(std::string("\x00\x7F\x80\xFF", 4)), "007f80ff");
    EXPECT_EQ(bytesOfHex("007f80ff"), std::string("\x00\x7F\x80\xFF", 4));
    EXPECT_EQ(bytesOfHex(""), "");
    // Only 0-9 and a-f are read, so upper-case "0F" is refused too; the empty text gives an empty
    // byte string rather than nothing.
    for (const char* bad : {"0", "0g", "0F", " 0", "00-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(bytesOfHex(bad), std::nullopt);
    }
}

// The units as "795D 0061", or "<nothing>".
std::string shown(const std::optional<std::u16string>& units) {
    if (!units) return "<nothing>";
    std::string out;
    // Four hex digits and the closing NUL fit in six chars, since a char16_t never needs more than
    // four digits.
    char hex[6];
    for (const char16_t u : *units) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(u));
        // A space goes only between units, so one unit shows as four digits and an empty result as
        // an empty string, unlike "<nothing>".
        out += (out.empty() ? "" : " ") + std::string(hex);
    }
    return out;
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<std::u16string> want;
    char32_t surrogate;  // told when a decoded surrogate gives nothing, else 0
};

TEST(Utf8ToUnitsWhole, GivesNothingUnlessAllBytesDecode) {
    // The 5-byte case decodes to 200000; appendUnits takes (200000 - 10000) % 100000 = F0000,
    // giving the high unit D800 + 3C0 = DBC0 and the low unit DC00 + 0.
    const Utf8Case cases[] = {
        {"plain",
         "\xE7\xA5\x9D"
         "a",
         u"祝a", 0},
        {"mark dropped", "\xEF\xBB\xBF\xE7\xA5\x9D", u"祝", 0},
        {"only a mark", "\xEF\xBB\xBF", u"", 0},
        {"only the first mark goes", "\xEF\xBB\xBF\xEF\xBB\xBF", u"\uFEFF", 0},
        {"empty", "", u"", 0},
        {"00 stays", std::string("a\0b", 3), std::u16string(u"a\0b", 3), 0},
        {"overlong 00 stays as 00", "\xC0\x80", std::u16string(1, u'\0'), 0},
        {"overlong slash", "\xC0\xAF", u"/", 0},
        {"overlong 3-byte slash", "\xE0\x80\xAF", u"/", 0},
        {"6-byte form of 祝", "\xFC\x80\x80\x87\xA5\x9D", u"祝", 0},
        {"4-byte character as a pair", "\xF0\x9F\x98\x80", u"\U0001F600", 0},
        {"5-byte value above 10FFFF wraps to a pair", "\xF8\x88\x80\x80\x80", u"\xDBC0\xDC00", 0},
        {"FF",
         "a\xFF"
         "b",
         std::nullopt, 0},
        {"FE",
         "a\xFE"
         "b",
         std::nullopt, 0},
        {"stray continuation byte",
         "a\x80"
         "b",
         std::nullopt, 0},
        {"bad continuation byte",
         "a\xE7\xA5"
         "b",
         std::nullopt, 0},
        {"cut at the end", "a\xE7\xA5", std::nullopt, 0},
        {"lone surrogate", "a\xED\xA0\x80", std::nullopt, 0xD800},
        {"surrogates encoded as a pair", "\xED\xA0\x80\xED\xB0\x80", std::nullopt, 0xD800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so every case other than the two surrogate ones also checks that
        // the decoder leaves the value at 0.
        char32_t surrogate = 0;
        EXPECT_EQ(shown(utf8ToUnitsWhole(c.bytes, &surrogate)), shown(c.want));
        EXPECT_EQ(surrogate, c.surrogate);
    }
}

TEST(Utf16ToUnitsWhole, GivesNothingForOddLengthOrLoneSurrogates) {
    const struct {
        const char* name;
        std::string little;  // little-endian bytes; the big-endian input is the same with each pair swapped
        std::optional<std::u16string> want;
    } cases[] = {
        {"plain",
         std::string("\x5D\x79"
                     "a\0",
                     4),
         u"祝a"},
        {"mark dropped",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         u"a"},
        {"only the first mark goes", std::string("\xFF\xFE\xFF\xFE", 4), u"\uFEFF"},
        {"empty", "", u""},
        {"00 stays", std::string("a\0\0\0", 4), std::u16string(u"a\0", 2)},
        {"odd length", std::string("a\0b", 3), std::nullopt},
        {"high surrogate at the end", std::string("a\0\x00\xD8", 4), std::nullopt},
        {"low surrogate alone",
         std::string("\x00\xDC"
                     "a\0",
                     4),
         std::nullopt},
        {"high surrogate before a character",
         std::string("\x00\xD8"
                     "a\0",
                     4),
         std::nullopt},
        {"a pair is one character", std::string("\x3D\xD8\x00\xDE", 4), u"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Swapping each byte pair of the little-endian input gives the same units in big-endian
        // order.
        std::string big = c.little;
        for (std::size_t i = 0; i + 1 < big.size(); i += 2)
            std::swap(big[i], big[i + 1]);
        // Both byte orders must give the same units, including for a byte-order mark and for
        // surrogates.
        for (const bool bigEndian : {false, true}) {
            EXPECT_EQ(shown(utf16ToUnitsWhole(bigEndian ? big : c.little, bigEndian)), shown(c.want))
                << (bigEndian ? "big-endian" : "little-endian");
        }
    }
}

}  // namespace
