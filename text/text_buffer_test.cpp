#include "text/text_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/gbk.h"

namespace {

using Members = std::vector<std::string>;

TextBuffer bufferOf(std::string_view bytes) {
    TextBuffer buffer;
    buffer.setText(bytes);
    return buffer;
}

struct FindCase {
    const char* name;
    std::string content;
    std::string needle;
    bool caseSensitive;
    int want;
};

TEST(TextBufferFind, GivesTheFirstPositionOrMinusOne) {
    const std::string keys = gbk("【祝福油】【超级祝福油】");
    const FindCase cases[] = {
        {"second key", keys, gbk("【超级祝福油】"), true, 11},
        {"first key", keys, gbk("【祝福油】"), true, 1},
        {"missing key", keys, gbk("【苹果】"), true, -1},
        {"exact search tells capitals apart", gbk("【Sword】"), gbk("【SWORD】"), true, -1},
        {"folded search ignores ASCII case", gbk("【Sword】"), gbk("【SWORD】"), false, 1},
        {"empty needle", keys, "", true, -1},
        {"empty buffer", "", "a", false, -1},
        {"needle longer than the content", "ab", "abc", true, -1},
        {"needle at the very end", "xxab", "ab", true, 3},
        // Byte-wise search: 油 (D3 CD) followed by 【 (A1 BE) holds CD A1 across two characters.
        {"occurrence across characters", gbk("油【"), "\xCD\xA1", true, 2},
        // Folding is byte-wise: the second byte 41 of B0 41 folds to 61 like an ASCII capital.
        {"second byte of a character folds", "\xB0\x41", "\xB0\x61", false, 1},
        {"bytes from 80 up do not fold", "a\xC0", "a\xE0", false, -1},
        {"00 in the content is searched past", std::string("a\0b", 3), "b", true, 3},
        {"00 in the content can be found", std::string("a\0b", 3), std::string("\0b", 2), true, 2},
        {"punctuation is not folded", "[", "{", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bufferOf(c.content).find(c.needle, c.caseSensitive), c.want);
    }
}

struct ReplaceCase {
    const char* name;
    std::string content;
    std::string oldText;
    std::string newText;
    bool caseSensitive;
    std::string want;
    int wantCount;
};

TEST(TextBufferReplaceAll, ReplacesLeftToRightWithoutRescanning) {
    const ReplaceCase cases[] = {
        {"TAB by a space", "1/100\tx", "\t", " ", false, "1/100 x", 1},
        {"run of five spaces keeps three", "a     b", "  ", " ", false, "a   b", 2},
        {"run of four spaces keeps two", "a    b", "  ", " ", false, "a  b", 2},
        {"folded replaces every case", "ab AB aB Ab", "ab", "x", false, "x x x x", 4},
        {"exact replaces one case", "ab AB", "ab", "x", true, "x AB", 1},
        {"inserted text is not searched again", "aa", "a", "aa", true, "aaaa", 2},
        {"an occurrence formed by the insertion stays", "aab", "ab", "b", true, "ab", 1},
        {"occurrences do not overlap", "aaa", "aa", "b", true, "ba", 1},
        {"deleting", "a-b-c", "-", "", true, "abc", 2},
        {"no occurrence", "abc", "x", "y", true, "abc", 0},
        {"empty old text", "abc", "", "y", true, "abc", 0},
        {"empty buffer", "", "a", "b", false, "", 0},
        {"00 bytes are searched and kept", std::string("a\0  b", 5), "  ", " ", false, std::string("a\0 b", 4), 1},
        {"GBK second byte folds too", "\xB0\x41", "a", "!", false, "\xB0!", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer = bufferOf(c.content);
        EXPECT_EQ(buffer.replaceAll(c.oldText, c.newText, c.caseSensitive), c.wantCount);
        EXPECT_EQ(hexBytes(buffer.bytes()), hexBytes(c.want));
    }
}

struct SplitCase {
    const char* name;
    std::string content;
    Members want;
};

TEST(TextBufferSplit, FollowsTheLineRules) {
    const SplitCase cases[] = {
        {"empty", "", {""}},
        {"x", "ab", {"ab"}},
        {"x CR LF y", "ab\r\ncd", {"ab", "cd"}},
        {"x CR LF y CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"x CR LF CR LF", "ab\r\n\r\n", {"ab", ""}},
        {"CR LF", "\r\n", {""}},
        {"CR LF x", "\r\nab", {"", "ab"}},
        {"x CR LF CR LF y", "ab\r\n\r\ncd", {"ab", "", "cd"}},
        {"x LF y", "ab\ncd", {"ab\ncd"}},
        {"x CR CR LF y", "ab\r\r\ncd", {"ab\r", "cd"}},
        {"00 cuts its member only", std::string("a\0b\r\ncd", 7), {"a", "cd"}},
        {"00 in the last member", std::string("ab\r\nc\0d", 7), {"ab", "c"}},
        {"00 at a member's start", std::string("\0x\r\ny", 5), {"", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bufferOf(c.content).split("\r\n"), c.want);
    }
}

TEST(TextBufferText, HandsOutTheTextBeforeTheFirst00) {
    TextBuffer buffer;
    EXPECT_EQ(buffer.getText(), "");
    buffer.setText(std::string("ab\0cd", 5));
    EXPECT_EQ(buffer.getText(), "ab");
    EXPECT_EQ(buffer.bytes().size(), 5u);
    buffer.setText("");
    for (const char* line : {"1/100 a", "", "2/100 b"}) {
        buffer.append(line);
        buffer.append("\r\n");
    }
    EXPECT_EQ(buffer.getText(), "1/100 a\r\n\r\n2/100 b\r\n");
}

}  // namespace
