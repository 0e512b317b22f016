#include "text/text_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "sys/codepage.h"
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
        EXPECT_EQ(hexBytes(trimSpaces(c.text)), hexBytes(c.want));
    }
}

struct SplitCase {
    const char* name;
    std::string text;
    Members want;
};

TEST(SplitAt, BarKeepsEmptyMembersButNotATrailingOne) {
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
    EXPECT_EQ(splitAt("a\r\nb\r", "\r\n"), (Members{"a", "b\r"}));
    EXPECT_EQ(splitAt("\r\n\r\n", "\r\n"), (Members{"", ""}));
}

struct CutCase {
    const char* name;
    int n;
    std::string wantLeft;
    std::string wantRight;
};

TEST(LeftRightBytes, ClipToTheText) {
    const CutCase cases[] = {
        {"zero", 0, "", ""},
        {"negative", -3, "", ""},
        {"inside", 2, "ab", "cd"},
        {"exact length", 4, "abcd", "abcd"},
        {"beyond the length", 9, "abcd", "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leftBytes("abcd", c.n), c.wantLeft);
        EXPECT_EQ(rightBytes("abcd", c.n), c.wantRight);
    }
    // The last byte of 淺 (9C 5C) is a backslash: byte operations cut characters in two.
    EXPECT_EQ(rightBytes("a\x9C\x5C", 1), "\\");
    EXPECT_EQ(leftBytes(kZhuFuYou, 1), "\xD7");
}

struct SliceCase {
    const char* name;
    std::string bytes;
    int start;
    int count;
    std::string want;
};

TEST(BytesSlice, ClipsStartAndCount) {
    const SliceCase cases[] = {
        {"count beyond the end", "\xE4", 1, 2, "\xE4"},
        {"start past the end", "ab", 3, 1, ""},
        {"start 0 counts as 1", "ab", 0, 1, "a"},
        {"negative start counts as 1", "abc", -5, 2, "ab"},
        {"negative count", "abc", 2, -1, ""},
        {"middle", "abcd", 2, 2, "bc"},
        {"00 bytes are bytes", std::string("a\0b", 3), 2, 2, std::string("\0b", 2)},
        {"extreme arguments", "abc", INT_MIN, INT_MAX, "abc"},
        {"extreme start", "abc", INT_MAX, INT_MAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexBytes(bytesSlice(c.bytes, c.start, c.count)), hexBytes(c.want));
    }
}

TEST(BytesToInt, ReadsLittleEndianUnsignedBytes) {
    const struct {
        const char* name;
        std::string bytes;
        int want;
    } cases[] = {
        {"one high byte is not negative", "\xE4", 228},         {"empty", "", 0},
        {"two bytes, first lowest", "\x01\x02", 0x0201},        {"four bytes", "\x78\x56\x34\x12", 0x12345678},
        {"a fifth byte is ignored", "\x01\x00\x00\x00\x07", 1}, {"four FF bytes", "\xFF\xFF\xFF\xFF", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesToInt(c.bytes), c.want);
    }
}

TEST(SmallOperations, FollowTheirOneLineRules) {
    EXPECT_EQ(intToText(0), "0");
    EXPECT_EQ(intToText(12), "12");
    EXPECT_EQ(intToText(-7), "-7");
    EXPECT_EQ(intToText(INT_MIN), "-2147483648");
    EXPECT_EQ(singleByteText(9), "\t");
    EXPECT_EQ(singleByteText(0), "");
    EXPECT_EQ(singleByteText(0xB0), "\xB0");
    EXPECT_EQ(concatTexts({"\xA1\xBE", kZhuFuYou, "\xA1\xBF"}),
              "\xA1\xBE\xD7\xA3\xB8\xA3\xD3\xCD\xA1\xBF");  // 【祝福油】
    EXPECT_FALSE(textEquals(".TXT", ".txt"));
    EXPECT_TRUE(textEquals("", ""));
    EXPECT_EQ(bitAnd(0x37, 0x10), 0x10);
}

TEST(Hex, SpellsBytesAndReadsOnlyWhatItSpells) {
    EXPECT_EQ(hexOf(std::string("\x00\x7F\x80\xFF", 4)), "007f80ff");
    EXPECT_EQ(bytesOfHex("007f80ff"), std::string("\x00\x7F\x80\xFF", 4));
    EXPECT_EQ(bytesOfHex(""), "");
    for (const char* bad : {"0", "0g", "0F", " 0", "00-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(bytesOfHex(bad), std::nullopt);
    }
}

TEST(Utf8ToAnsi, DecodesUntilTheFirstBadSequence) {
    const std::string feff = utf16ToGbk(u"\uFEFF");  // whatever the code page makes of it
    const TextCase cases[] = {
        {"three characters", "\xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9", std::string(kZhuFuYou)},
        {"empty", "", ""},
        {"FF ends the decoding for good",
         "abc\xFF"
         "def",
         "abc"},
        {"FE ends it too",
         "ab\xFE"
         "c",
         "ab"},
        {"sequence cut by the end", "\xE4\xB8", ""},
        {"cut sequence keeps what came before", "ab\xE4\xB8", "ab"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a"},
        {"bad continuation byte",
         "a\xE7\xA5"
         "b",
         "a"},
        {"byte-order mark goes through",
         "\xEF\xBB\xBF"
         "abc",
         feff + "abc"},
        {"4-byte character GBK lacks",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},  // 😀
        {"overlong slash", "\xC0\xAF", "/"},
        {"overlong 3-byte slash", "\xE0\x80\xAF", "/"},
        {"6-byte overlong slash", "\xFC\x80\x80\x80\x80\xAF", "/"},
        {"6-byte form of 祝", "\xFC\x80\x80\x87\xA5\x9D", "\xD7\xA3"},
        {"5-byte value above 10FFFF wraps to one character",
         "a\xF8\x88\x80\x80\x80"
         "b",
         "a?b"},
        {"lone surrogate",
         "a\xED\xA0\x80"
         "b",
         "a?b"},
        {"decoded 00 ends the text", std::string("ab\0cd", 5), "ab"},
        {"overlong 00 ends the text",
         "ab\xC0\x80"
         "cd",
         "ab"},
        {"euro sign", "\xE2\x82\xAC", "\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hexBytes(utf8ToAnsi(c.text)), hexBytes(c.want));
    }
}

std::string shown(const std::optional<std::string>& text) {
    return text ? hexBytes(*text) : "<nothing>";
}

struct WholeCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> want;
};

TEST(Utf8ToAnsiWhole, GivesNothingUnlessAllBytesDecode) {
    const WholeCase cases[] = {
        {"plain",
         "\xE7\xA5\x9D"
         "a",
         "\xD7\xA3"
         "a"},
        {"mark dropped", "\xEF\xBB\xBF\xE7\xA5\x9D", "\xD7\xA3"},
        {"only a mark", "\xEF\xBB\xBF", ""},
        {"empty", "", ""},
        {"00 stays", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"bad byte in the middle",
         "a\xFF"
         "b",
         std::nullopt},
        {"cut at the end", "a\xE7\xA5", std::nullopt},
        {"lone surrogate", "a\xED\xA0\x80", std::nullopt},
        {"surrogates encoded as a pair", "\xED\xA0\x80\xED\xB0\x80", std::nullopt},
        {"overlong form still decodes", "\xC0\xAF", "/"},
        {"character GBK lacks", "\xF0\x9F\x98\x80", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(utf8ToAnsiWhole(c.bytes)), shown(c.want));
    }
}

TEST(Utf16ToAnsiWhole, GivesNothingForOddLengthOrLoneSurrogates) {
    const struct {
        const char* name;
        std::string little;  // little-endian bytes; the big-endian input is the same with each pair swapped
        std::optional<std::string> want;
    } cases[] = {
        {"plain",
         std::string("\x5D\x79"
                     "a\0",
                     4),
         "\xD7\xA3"
         "a"},  // 祝 U+795D
        {"mark dropped",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         "a"},
        {"only the first mark goes", std::string("\xFF\xFE\xFF\xFE", 4), utf16ToGbk(u"\uFEFF")},
        {"empty", "", ""},
        {"00 stays", std::string("a\0\0\0", 4), std::string("a\0", 2)},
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
        {"pair is one character GBK lacks", std::string("\x3D\xD8\x00\xDE", 4), "?"},  // 😀
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string big = c.little;
        for (std::size_t i = 0; i + 1 < big.size(); i += 2)
            std::swap(big[i], big[i + 1]);
        for (const bool bigEndian : {false, true}) {
            EXPECT_EQ(shown(utf16ToAnsiWhole(bigEndian ? big : c.little, bigEndian)), shown(c.want))
                << (bigEndian ? "big-endian" : "little-endian");
        }
    }
}

}  // namespace
