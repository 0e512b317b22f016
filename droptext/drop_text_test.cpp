/*
 * Tests for the drop-text rules. collapseBlanks is checked against collapseBlanksByReplacing from
 * the reference models, and dropLineParts against a table of lines. cleanDropText is checked in
 * both modes against plainCleaning over random texts, then on whole files and on keep-format cases
 * in several encodings, and forEachDropLine on a few files. Cases write their text through the gbk
 * helper and build their item lists with lookupOfItems. Byte results are compared as hexBytes, so
 * a failure prints every byte.
 */
#include "droptext/drop_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "droptext/encoding.h"
#include "droptext/item_lookup.h"
#include "testsupport/gbk.h"
#include "testsupport/reference_models.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

const std::string kCrLf = "\r\n";

// The one-pass collapse must leave exactly what the TAB replacement and the five replaceAll calls leave.
TEST(CollapseBlanks, EqualsTheReplaceAllChain) {
    // Runs of 0 to 1000 blanks cover the thresholds the header names (179, 180, 779). With TABs,
    // every third position from 0 is a TAB, so for n = 4 the run is TAB, space, space, TAB.
    for (int n = 0; n <= 1000; ++n) {
        for (const bool withTabs : {false, true}) {
            std::string run(n, ' ');
            if (withTabs)
                for (int i = 0; i < n; i += 3)
                    run[i] = '\t';
            // The run sits both inside a line and at the end of the text after CR LF. For n = 2
            // the text is "1/1  x" CR LF followed by two spaces.
            const std::string text = "1/1" + run + "x\r\n" + run;
            ASSERT_EQ(collapseBlanks(text), collapseBlanksByReplacing(text)) << n << (withTabs ? " with TABs" : "");
        }
    }
    // 179 spaces: f5 gives 39, f5 gives 11, f4 gives 5, f3 gives 3 and f2 gives 2.
    EXPECT_EQ(collapseBlanks(std::string(179, ' ')), "  ");
    // 180 spaces: f5 gives 36, then 8, f4 gives 2, f3 leaves 2 and f2 gives 1.
    EXPECT_EQ(collapseBlanks(std::string(180, ' ')), " ");
    // 779 spaces: f5 gives 159, then 35, f4 gives 11, f3 gives 5 and f2 gives 3.
    EXPECT_EQ(collapseBlanks(std::string(779, ' ')), "   ");
}

// The line rule: a drop line's first field, after leading spaces, is a rate N/M of ASCII digits; its item is
// the second field as splitAt gives it.
TEST(DropLineParts, FindsTheRateAndTheItem) {
    // rate is none when the line is no drop line; item is none when the line has no second field.
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::string> rate;  // none: no drop line
        std::optional<std::string> item;
    };
    const Case cases[] = {
        {"rate and item", gbk("1/100 祝福油"), "1/100", gbk("祝福油")},
        {"a count after the item", gbk("1/1 金币 500"), "1/1", gbk("金币")},
        {"an indented line", gbk(" 1/100 祝福油"), "1/100", gbk("祝福油")},
        {"a line indented by two collapsed spaces", gbk("  1/100 祝福油"), "1/100", gbk("祝福油")},
        {"a rate alone", "1/100", "1/100", std::nullopt},
        {"a trailing blank adds no field", "1/100 ", "1/100", std::nullopt},
        {"two blanks make an empty item", "1/100  x", "1/100", ""},
        {"a comment", gbk(";1/100 祝福油"), std::nullopt, std::nullopt},
        {"a group line", gbk("#CHILD 祝福油"), std::nullopt, std::nullopt},
        {"a bracket", "(", std::nullopt, std::nullopt},
        {"a script line", gbk("checkitem 祝福油 1"), std::nullopt, std::nullopt},
        {"a full-width digit", gbk("１/5 x"), std::nullopt, std::nullopt},
        {"two slashes", "1/5/7 x", std::nullopt, std::nullopt},
        {"no denominator", "1/ x", std::nullopt, std::nullopt},
        {"no numerator", "/5 x", std::nullopt, std::nullopt},
        {"a letter for the numerator", "a/5 x", std::nullopt, std::nullopt},
        {"a letter after the rate", "1/5x y", std::nullopt, std::nullopt},
        {"led by a full-width space", gbk("　1/100 祝福油"), std::nullopt, std::nullopt},
        {"an empty line", "", std::nullopt, std::nullopt},
        {"a blank after a lead byte belongs to it", "1/1 a\xB0 b", "1/1", "a\xB0 b"},
        {"a lone lead byte at the end stays in its field", "1/1 \xB0", "1/1", "\xB0"},
    };
    // Each case first checks that a drop line is found exactly when one is expected. Only then
    // does it compare the parts, copying the views into strings because they point into c.line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = dropLineParts(c.line);
        ASSERT_EQ(got.has_value(), c.rate.has_value());
        if (!got) continue;
        EXPECT_EQ(std::string(got->rate), *c.rate);
        // The optional view becomes an optional string, so "" (two spaces in a row) stays distinct
        // from none (no second field).
        EXPECT_EQ(got->item ? std::optional<std::string>(*got->item) : std::nullopt, c.item);
    }
}

// Random texts built from the pieces drop files are made of, and of the odd bytes that make the rules
// matter: runs of blanks long and short, every line end, lone lead bytes, a space after a lead byte,
// brackets, comments, rates and near-rates, and listed items inside longer ones.
TEST(CleanDropText, AgreesWithThePlainRewrite) {
    // One listed name lies inside another (祝福油 in 超级祝福油) and one holds brackets. This checks that
    // a whole item is matched, never a part of one.
    const std::vector<std::string> items = {gbk("祝福油"), gbk("超级祝福油"), gbk("【活动】礼包"), "a"};
    // Some pieces appear more than once to weight how often they are drawn. Joined at random, they
    // put lead bytes before spaces and line ends and split rates from their items.
    const std::string pieces[] = {" ",
                                  " ",
                                  " ",
                                  "\t",
                                  "\r",
                                  "\n",
                                  "\r\n",
                                  "\r\n",
                                  "1/100 ",
                                  "1/100 ",
                                  "1/100 a",
                                  "\n1/100 a",
                                  "\r\n1/1 " + gbk("祝福油"),
                                  "\r\n 1/1 " + gbk("超级祝福油"),
                                  "1/1",
                                  ";",
                                  "#CHILD ",
                                  "x/1",
                                  "a",
                                  "b",
                                  gbk("祝福油"),
                                  gbk("超级祝福油"),
                                  gbk("活动"),
                                  gbk("礼包"),
                                  gbk("【"),
                                  gbk("】"),
                                  gbk("　"),
                                  "\xB0",
                                  "\xB0 ",
                                  "\xA1",
                                  std::string(179, ' '),
                                  std::string(8, ' ') + "\t"};
    const ItemLookup lookup = lookupOfItems(items);
    // The fixed seed makes every run draw the same texts, so a failure can be repeated.
    std::mt19937 random(11);
    // Indexed by keepFormat: slot 0 counts texts the plain rewrite changes, slot 1 those the
    // format-keeping cut changes.
    int changed[2] = {};
    int notDropTables = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        // Each text joins 0 to 15 pieces, so empty texts are drawn too.
        const int n = static_cast<int>(random() % 16);
        for (int k = 0; k < n; ++k)
            text += pieces[random() % std::size(pieces)];
        // Only texts that detectTextEncodingOfBytes classifies as ansi are kept. They are read as
        // GBK as they stand, so the code under test and the reference see the same bytes.
        if (detectTextEncodingOfBytes(text) != EncodingKind::ansi) continue;
        for (const bool keepFormat : {false, true}) {
            TextBuffer output;
            std::vector<DroppedLine> dropped;
            const auto problem = cleanDropText(text, lookup, output, &dropped, nullptr, keepFormat);
            const auto want = plainCleaning(text, items, keepFormat);
            // When the reference gives nothing, the text is no drop table. It is counted once per
            // text, on the plain pass only.
            if (!want) {
                ASSERT_EQ(problem, TextProblem::notDropTable) << hexBytes(text);
                notDropTables += !keepFormat;
                continue;
            }
            ASSERT_FALSE(problem.has_value()) << hexBytes(text);
            ASSERT_EQ(hexBytes(output.bytes()), hexBytes(want->text)) << "text " << hexBytes(text) << " " << keepFormat;
            // Dropped lines are compared as (line number, item index) pairs, the form the
            // reference gives.
            std::vector<std::pair<int, int>> got;
            for (const DroppedLine& line : dropped)
                got.emplace_back(line.number, line.item);
            ASSERT_EQ(got, want->dropped) << hexBytes(text);
            changed[keepFormat] += want->text != text;
        }
    }
    // These floors make sure the random texts really exercise dropping and notDropTable, rather
    // than mostly passing through unchanged.
    EXPECT_GT(changed[false], 10000) << "the texts must exercise the rules";
    EXPECT_GT(changed[true], 4000);
    EXPECT_GT(notDropTables, 4000);
}

// Whole files, as they come from real server trees: only drop lines go, and text that holds none is no drop
// table and stays whole.
TEST(CleanDropText, RemovesOnlyDropLines) {
    struct Case {
        const char* name;
        std::string raw;
        std::optional<std::string> cleaned;  // none: not a drop table
        // The numbers, from 1, of the lines expected to be dropped.
        std::vector<int> dropped;
    };
    // In the indented case "  1/100" collapses and the TAB before "1/50" becomes one space, so the
    // kept line starts with a single space. The empty file gains CR LF, as the header's rule for a
    // lone last line says.
    const Case cases[] = {
        {"an NPC script naming the items is no drop table",
         gbk("[@main]\r\ncheckitem 祝福油 1\r\ntake 祝福油 1\r\ngive 金币 1000\r\n"),
         std::nullopt,
         {}},
        {"a note of free text is no drop table",
         gbk("说明：祝福油 不再掉落\r\n\t本目录是怪物爆率\r\n"),
         std::nullopt,
         {}},
        {"an indented drop line goes", gbk("  1/100 祝福油\r\n\t1/50 苹果\r\n"), gbk(" 1/50 苹果\r\n"), {1}},
        {"a comment naming an item stays", gbk(";1/100 祝福油\r\n1/100 祝福油\r\n"), gbk(";1/100 祝福油\r\n"), {2}},
        {"group lines and brackets stay",
         gbk("#CHILD 祝福油\r\n(\r\n1/10 祝福油\r\n1/10 苹果\r\n)\r\n"),
         gbk("#CHILD 祝福油\r\n(\r\n1/10 苹果\r\n)\r\n"),
         {3}},
        {"an item is no part of another",
         gbk("1/1 VIP\r\n1/1 【VIP\r\n1/1 【VIP】金币\r\n"),
         gbk("1/1 VIP\r\n1/1 【VIP\r\n"),
         {3}},
        {"a near-rate is no drop line", gbk("1/5x 祝福油\r\n1/5 苹果\r\n"), gbk("1/5x 祝福油\r\n1/5 苹果\r\n"), {}},
        {"an empty file is a drop table", "", "\r\n", {}},
        {"blanks only make a drop table", gbk(" \t　\r\n\r\n"), gbk(" 　\r\n\r\n"), {}},
        {"one drop line makes a drop table of the rest",
         gbk("怪物说明\r\n1/1 苹果\r\n"),
         gbk("怪物说明\r\n1/1 苹果\r\n"),
         {}},
    };
    // Only these two names are listed, so lines naming 苹果, VIP or 【VIP stay.
    const ItemLookup lookup = lookupOfItems({gbk("祝福油"), gbk("【VIP】金币")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer output;
        std::vector<DroppedLine> dropped;
        const auto problem = cleanDropText(c.raw, lookup, output, &dropped);
        // A file that is no drop table must report no dropped line either.
        if (!c.cleaned) {
            EXPECT_EQ(problem, TextProblem::notDropTable);
            EXPECT_TRUE(dropped.empty());
            continue;
        }
        ASSERT_FALSE(problem.has_value());
        EXPECT_EQ(hexBytes(output.bytes()), hexBytes(*c.cleaned));
        std::vector<int> numbers;
        for (const DroppedLine& line : dropped)
            numbers.push_back(line.number);
        EXPECT_EQ(numbers, c.dropped);
    }
}

// Builds a UTF-16 file: the mark FF FE (little-endian) or FE FF (big-endian), then each unit split
// into its high and low byte in that order. For example, u"1" little-endian gives 31 00 after the
// mark.
std::string utf16(std::u16string_view units, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Keeping the format, a file that loses a line is its own bytes without that line and its end, in its own
// encoding; one that loses none comes out as it went in, however it is formatted.
TEST(CleanDropText, KeepingTheFormatCutsOutOnlyTheRemovedLines) {
    struct Case {
        const char* name;
        std::string raw;
        std::string cleaned;
        // Defaults to none, so most cases expect new bytes and no problem.
        std::optional<TextProblem> problem = std::nullopt;
    };
    const Case cases[] = {
        {"GBK, CR LF, tabs and alignment kept", gbk("1/1\t苹果\r\n1/100   祝福油\r\n 1/2  金币   50\r\n"),
         gbk("1/1\t苹果\r\n 1/2  金币   50\r\n")},
        {"LF only", gbk("1/1 苹果\n1/100 祝福油\n1/2 金币\n"), gbk("1/1 苹果\n1/2 金币\n")},
        {"mixed ends, each line with its own", gbk("1/100 祝福油\r1/1 苹果\n1/100 祝福油\r\n1/2 金币\r"),
         gbk("1/1 苹果\n1/2 金币\r")},
        {"a last line without its end stays without", gbk("1/100 祝福油\r\n1/1 苹果"), gbk("1/1 苹果")},
        {"a removed last line leaves the end before it", gbk("1/1 苹果\r\n1/100 祝福油"), gbk("1/1 苹果\r\n")},
        {"a file that loses nothing stays whole", gbk("1/1  苹果\t\r\n1/2 金币"), gbk("1/1  苹果\t\r\n1/2 金币")},
        {"a lone CR meets the LF of the line after the removed one", gbk("1/1 苹果\r1/100 祝福油\n\n"),
         gbk("1/1 苹果\r\n")},
        {"UTF-8 without a mark stays UTF-8",
         "1/1 \xE8\x8B\xB9\xE6\x9E\x9C\r\n1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\r\n",
         "1/1 \xE8\x8B\xB9\xE6\x9E\x9C\r\n"},
        {"UTF-8 keeps its mark",
         "\xEF\xBB\xBF"
         "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\n1/1 \xE8\x8B\xB9\xE6\x9E\x9C\n",
         "\xEF\xBB\xBF"
         "1/1 \xE8\x8B\xB9\xE6\x9E\x9C\n"},
        {"UTF-16 little-endian", utf16(u"1/100 祝福油\r\n1/1 苹果\r\n", false), utf16(u"1/1 苹果\r\n", false)},
        {"UTF-16 big-endian, last line without its end", utf16(u"1/1 苹果\n1/100 祝福油", true),
         utf16(u"1/1 苹果\n", true)},
        {"an overlong UTF-8 line end is no line end of the file",
         "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\xC0\x8A"
         "1/1 a\n",
         "", TextProblem::badUtf8},
    };
    const ItemLookup lookup = lookupOfItems({gbk("祝福油")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer output;
        // keepFormat is on; neither dropped lines nor detail are asked for.
        const auto problem = cleanDropText(c.raw, lookup, output, nullptr, nullptr, true);
        EXPECT_EQ(problem, c.problem);
        // Output is checked only when no problem is reported, since a problem case leaves no
        // cleaned bytes to expect.
        if (!problem) {
            EXPECT_EQ(hexBytes(output.bytes()), hexBytes(c.cleaned));
        }
    }
}

}  // namespace

namespace {

// The drop lines of a file as a finder reads them: numbered as the file's lines, blanks collapsed, in any
// encoding; a file that cannot be read whole says why.
TEST(ForEachDropLine, GivesEachDropLineWithItsNumber) {
    const std::string utf16 = std::string("\xFF\xFE") + std::string(
                                                            "1\0/\0"
                                                            "1\0 \0a\0\r\0\n\0;\0b\0",
                                                            18);
    const struct {
        const char* name;
        std::string raw;
        // Each line is written as "number rate item", with "-" for a drop line without an item.
        std::vector<std::string> lines;  // "number rate item"
        std::optional<TextProblem> problem = std::nullopt;
    } cases[] = {
        {"GBK with comments, groups and blanks",
         gbk("1/1 祝福油\r\n;1/1 b\r\n#CHILD x\r\n(\r\n\t1/20\t\t金币 5\r\n)\n1/3"),
         {gbk("1 1/1 祝福油"), gbk("5 1/20 金币"), "7 1/3 -"}},
        {"UTF-16", utf16, {"1 1/1 a"}},
        {"free text", gbk("checkitem 祝福油 1"), {}},
        {"a NUL", std::string("1/1 a\0", 6), {}, TextProblem::holdsNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // The callback only records what it is handed, so the order and numbering of lines are
        // checked exactly as forEachDropLine gives them.
        const auto problem = forEachDropLine(c.raw, [&](int number, const DropLineParts& line) {
            lines.push_back(std::to_string(number) + " " + std::string(line.rate) + " " +
                            (line.item ? std::string(*line.item) : "-"));
        });
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
