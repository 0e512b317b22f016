#include "droptext/drop_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "droptext/encoding.h"
#include "droptext/item_lookup.h"
#include "testsupport/gbk.h"
#include "testsupport/reference_models.h"
#include "text/text_buffer.h"

namespace {

// A typed change, applied to one rate: the arithmetic, the rounding half up, the floor N/N, the limit 2^32 and
// every kind of typing that must be refused.
TEST(ChangedRate, AppliesTheTypedChange) {
    struct Case {
        std::string typed;
        std::string rate;
        std::optional<std::string> changed;  // none: the typed change is refused, or the rate would overflow
    };
    const Case cases[] = {
        {"1/1000", "1/100", "1/1000"},
        {"1/1", "3/7", "1/1"},
        {"0/5", "1/100", std::nullopt},  // never drops: refused, as the check reports it
        {"x10", "1/100", "1/1000"},
        {"X10", "1/100", "1/1000"},
        {"\xC3\x97"
         "10",
         "1/100", "1/1000"},  // × in UTF-8
        {"\xA1\xC1"
         "10",
         "1/100", "1/1000"},  // × in GBK
        {"x1", "2/9", "2/9"},
        {"/2", "1/100", "1/50"},
        {"/2", "1/5", "1/3"},   // 2.5 rounds up
        {"/3", "1/10", "1/3"},  // 3.33 rounds down
        {"/4", "1/3", "1/1"},   // never below N/N
        {"/4", "2/3", "2/2"},
        // A rate the server cannot drop by stays so: 0/M never drops, N/0 breaks its division, N above M is no
        // chance; no change makes any of them a drop.
        {"/9", "0/3", std::nullopt},
        {"/2", "1/0", std::nullopt},
        {"x10", "1/0", std::nullopt},
        {"1/100", "0/5", std::nullopt},
        {"/2", "5/3", std::nullopt},
        {"/1", "1/100", "1/100"},
        {"/4294967296", "1/4294967296", "1/1"},
        {"x4294967296", "1/1", "1/4294967296"},
        {"x2", "1/4294967296", std::nullopt},  // would pass 2^32
        {"x4294967296", "1/4294967296", std::nullopt},
        {"x2", "1/4294967297", std::nullopt},  // the file's own rate past 2^32
        {"x10", "01/0100", "1/1000"},
        {"4294967296/4294967296", "1/2", "4294967296/4294967296"},
        {"1/4294967297", "1/2", std::nullopt},
        {"x4294967297", "1/2", std::nullopt},
        {"", "1/2", std::nullopt},
        {"x0", "1/2", std::nullopt},
        {"/0", "1/2", std::nullopt},
        {"1/0", "1/2", std::nullopt},
        {"2/1", "1/2", std::nullopt},
        {"x", "1/2", std::nullopt},
        {"/", "1/2", std::nullopt},
        {"1/100x", "1/2", std::nullopt},
        {"-1/2", "1/2", std::nullopt},
        {"x-2", "1/2", std::nullopt},
        {" x2", "1/2", std::nullopt},
        {"x"
         "\xEF\xBC\x91\xEF\xBC\x90",
         "1/2", std::nullopt},  // x１０: full-width digits in UTF-8
        {gbk("x１０"), "1/2", std::nullopt},
        {"1/2/3", "1/2", std::nullopt},
        {"x2", "1/x", std::nullopt},  // no rate to change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexBytes(c.typed) + " on " + c.rate);
        const auto change = parseRateChange(c.typed);
        const auto changed = change ? changedRate(c.rate, *change) : std::nullopt;
        EXPECT_EQ(changed, c.changed);
    }
}

// The encodings a drop file comes in, each built from the same text by hand.
struct Encoding {
    const char* name;
    std::string (*bytes)(std::u16string_view text);
};
const Encoding kEncodings[] = {
    {"GBK", [](std::u16string_view text) { return gbk(utf8OfUnits(text)); }},
    {"UTF-8", [](std::u16string_view text) { return utf8OfUnits(text); }},
    {"UTF-8 with its mark", [](std::u16string_view text) { return "\xEF\xBB\xBF" + utf8OfUnits(text); }},
    {"UTF-16LE with its mark", [](std::u16string_view text) { return "\xFF\xFE" + utf16le(text); }},
    {"UTF-16BE with its mark",
     [](std::u16string_view text) {
         std::string bytes = "\xFE\xFF";
         for (const char16_t unit : text) {
             bytes += static_cast<char>(unit >> 8);
             bytes += static_cast<char>(unit & 0xFF);
         }
         return bytes;
     }},
};

// The line ends a file's lines come with: rows are written with LF, which each of these replaces.
struct LineEnds {
    const char* name;
    std::u16string (*apply)(std::u16string_view text);
};
std::u16string withEnds(std::u16string_view text, std::u16string_view end) {
    std::u16string out;
    for (const char16_t c : text) {
        if (c == u'\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}
const LineEnds kLineEnds[] = {
    {"CR LF", [](std::u16string_view text) { return withEnds(text, u"\r\n"); }},
    {"LF", [](std::u16string_view text) { return std::u16string(text); }},
    {"no final line end",
     [](std::u16string_view text) {
         std::u16string out = withEnds(text, u"\r\n");
         if (out.ends_with(u"\r\n")) out.resize(out.size() - 2);
         return out;
     }},
};

// Line `number` (from 1) of a row written with LF, in GBK, as EditedLine holds it.
std::string gbkLine(std::u16string_view text, int number) {
    std::size_t start = 0;
    for (int k = 1; k < number; ++k)
        start = text.find(u'\n', start) + 1;
    return gbk(utf8OfUnits(text.substr(start, text.find(u'\n', start) - start)));
}

// A rename or rate row: the file before and after, in LF lines, and the lines edited.
struct FieldEditCase {
    const char* name;
    std::u16string raw;
    std::u16string edited;
    std::vector<int> lines;  // the numbers of the lines edited
    bool alreadyDrops = false;
};

// Runs a rename or rate row in every encoding and with every line end, comparing bytes exactly.
void expectFieldEdit(const FieldEditCase& c, const ItemLookup& keys, const DropEdit& edit) {
    for (const auto& encoding : kEncodings) {
        for (const auto& ends : kLineEnds) {
            SCOPED_TRACE(std::string(c.name) + ", " + encoding.name + ", " + ends.name);
            const std::string raw = encoding.bytes(ends.apply(c.raw));
            TextBuffer output;
            std::vector<EditedLine> edited;
            bool alreadyDrops = !c.alreadyDrops;
            ASSERT_EQ(editDropText(raw, keys, edit, output, &edited, &alreadyDrops), std::nullopt);
            EXPECT_EQ(hexBytes(output.bytes()), hexBytes(encoding.bytes(ends.apply(c.edited))));
            EXPECT_EQ(alreadyDrops, c.alreadyDrops);
            ASSERT_EQ(edited.size(), c.lines.size());
            for (std::size_t k = 0; k < edited.size(); ++k) {
                EXPECT_EQ(edited[k].number, c.lines[k]);
                EXPECT_EQ(edited[k].item, 0);
                EXPECT_EQ(edited[k].before, gbkLine(c.raw, c.lines[k]));
                EXPECT_EQ(edited[k].after, gbkLine(c.edited, c.lines[k]));
            }
        }
    }
}

// A rename changes only the item field of its lines; every other byte of the line and the file stays.
TEST(EditDropText, RenameChangesOnlyTheItemField) {
    const std::u16string spaces179(179, u' ');
    const FieldEditCase cases[] = {
        {"TABs between the fields and the count kept",
         u"1/100\t祝福油\t1\n1/1 苹果\n",
         u"1/100\t超级祝福油\t1\n1/1 苹果\n",
         {1}},
        {"an indented line with runs of blanks and trailing text",
         u"1/1 苹果\n \t 1/50   祝福油  2  ;旧\t\n",
         u"1/1 苹果\n \t 1/50   超级祝福油  2  ;旧\t\n",
         {2}},
        {"a run the collapse shortens to two spaces, after the item",
         u"1/5 祝福油" + spaces179 + u"3\n",
         u"1/5 超级祝福油" + spaces179 + u"3\n",
         {1}},
        {"comments, groups and free words untouched",
         u";1/100 祝福油\n#CHILD 祝福油\n(\n祝福油 1/100\n1/1 苹果\n)\n",
         u";1/100 祝福油\n#CHILD 祝福油\n(\n祝福油 1/100\n1/1 苹果\n)\n",
         {}},
        {"an item inside a longer item untouched",
         u"1/10 祝福油块\n1/10 【祝福油】\n1/10 祝福\n",
         u"1/10 祝福油块\n1/10 【祝福油】\n1/10 祝福\n",
         {}},
        {"an empty item field is no item",
         u"1/10" + spaces179 + u"祝福油\n1/1 苹果\n",
         u"1/10" + spaces179 + u"祝福油\n1/1 苹果\n",
         {}},
        {"two lines of the item",
         u"1/100 祝福油\n1/1 苹果\n1/3 祝福油 5\n",
         u"1/100 超级祝福油\n1/1 苹果\n1/3 超级祝福油 5\n",
         {1, 3}},
        {"the new name already dropped: renamed all the same",
         u"1/100 祝福油\n1/10 超级祝福油\n",
         u"1/100 超级祝福油\n1/10 超级祝福油\n",
         {1},
         true},
        {"a comment naming the new name drops nothing",
         u";1/10 超级祝福油\n1/100 祝福油\n",
         u";1/10 超级祝福油\n1/100 超级祝福油\n",
         {2}},
    };
    DropEdit edit;
    edit.kind = EditKind::rename;
    edit.newItem = gbk("超级祝福油");
    const ItemLookup keys = lookupOfItems({gbk("祝福油")});
    for (const auto& c : cases)
        expectFieldEdit(c, keys, edit);
}

// A change of rate changes only the rate field of the listed items' lines.
TEST(EditDropText, RateChangesOnlyTheRateField) {
    struct Case {
        std::string typed;
        FieldEditCase lines;
    };
    const Case cases[] = {
        {"x10",
         {"TABs between the fields and the count kept",
          u"1/100\t祝福油\t1\n1/1 苹果\n",
          u"1/1000\t祝福油\t1\n1/1 苹果\n",
          {1}}},
        {"/2",
         {"an indented line with trailing text",
          u"1/1 苹果\n \t1/100  祝福油 2 ;旧\n",
          u"1/1 苹果\n \t1/50  祝福油 2 ;旧\n",
          {2}}},
        {"x10",
         {"comments and groups untouched",
          u";1/100 祝福油\n#CHILD 祝福油\n1/1 苹果\n",
          u";1/100 祝福油\n#CHILD 祝福油\n1/1 苹果\n",
          {}}},
        {"x10",
         {"an item inside a longer item untouched",
          u"1/100 超级祝福油\n1/100 祝福油块\n1/100 祝福油\n",
          u"1/100 超级祝福油\n1/100 祝福油块\n1/1000 祝福油\n",
          {3}}},
        {"1/7",
         {"two lines of the item, set",
          u"1/100 祝福油\n1/1 苹果\n2/50 祝福油 3\n",
          u"1/7 祝福油\n1/1 苹果\n1/7 祝福油 3\n",
          {1, 3}}},
        {"1/100", {"a rate that stays is no edit", u"1/100 祝福油\n", u"1/100 祝福油\n", {}}},
        {"x10",
         {"a rate that would pass 2^32 stays",
          u"1/4294967296 祝福油\n1/10 祝福油\n",
          u"1/4294967296 祝福油\n1/100 祝福油\n",
          {2}}},
    };
    const ItemLookup keys = lookupOfItems({gbk("祝福油")});
    for (const auto& c : cases) {
        DropEdit edit;
        edit.kind = EditKind::rate;
        edit.rate = *parseRateChange(c.typed);
        expectFieldEdit(c.lines, keys, edit);
    }
}

// A line of a listed item whose rate cannot be changed (zero, above its denominator, past 2^32, or would pass it)
// is left as it is and told, so that a run can count it as found.
TEST(EditDropText, ARateThatCannotChangeIsLeftAndTold) {
    const std::string raw = gbk("1/0 屠龙\r\n0/5 屠龙\r\n5/3 屠龙\r\n1/99999999999 屠龙\r\n1/100 屠龙\r\n1/0 苹果\r\n");
    const ItemLookup keys = lookupOfItems({gbk("屠龙")});
    for (const char* typed : {"/2", "x10", "1/7"}) {
        SCOPED_TRACE(typed);
        DropEdit edit;
        edit.kind = EditKind::rate;
        edit.rate = *parseRateChange(typed);
        TextBuffer output;
        std::vector<EditedLine> edited;
        std::vector<EditedLine> unchangeable;
        ASSERT_EQ(editDropText(raw, keys, edit, output, &edited, nullptr, nullptr, &unchangeable), std::nullopt);
        ASSERT_EQ(edited.size(), 1u);
        EXPECT_EQ(edited[0].number, 5);
        std::vector<int> numbers;
        for (const EditedLine& line : unchangeable)
            numbers.push_back(line.number);
        EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(unchangeable[0].before, gbk("1/0 屠龙"));
        const std::size_t kept = raw.find("1/100");
        EXPECT_EQ(std::string(output.bytes()).substr(0, kept), raw.substr(0, kept));
    }
}

// An added line goes last, with the file's own line end and in its own encoding; a file without a final line
// end keeps having none; nothing is added where a drop line already names the item.
TEST(EditDropText, AddAppendsTheLineWithTheFilesOwnEnd) {
    struct Case {
        const char* name;
        std::u16string raw;
        std::u16string added;
        int number = 0;  // of the added line; 0: nothing added
        bool alreadyDrops = false;
        std::optional<TextProblem> problem = std::nullopt;
    };
    const Case cases[] = {
        {"CR LF", u"1/1 苹果\r\n1/2 金币\r\n", u"1/1 苹果\r\n1/2 金币\r\n1/100 祝福油 1\r\n", 3},
        {"LF", u"1/1 苹果\n", u"1/1 苹果\n1/100 祝福油 1\n", 2},
        {"the end of the last line, not of the first", u"1/1 苹果\r\n1/2 金币\n",
         u"1/1 苹果\r\n1/2 金币\n1/100 祝福油 1\n", 3},
        {"no final line end: the end of the line before, put before the new line", u"1/1 苹果\n1/2 金币\t",
         u"1/1 苹果\n1/2 金币\t\n1/100 祝福油 1", 3},
        {"one line without an end gains CR LF", u"1/1 苹果", u"1/1 苹果\r\n1/100 祝福油 1", 2},
        {"an empty file", u"", u"1/100 祝福油 1\r\n", 1},
        {"already dropped by an indented line", u"1/1 苹果\r\n \t1/50\t祝福油\r\n", u"1/1 苹果\r\n \t1/50\t祝福油\r\n",
         0, true},
        {"a comment, a group and a longer item drop nothing", u";1/1 祝福油\n#CHILD 祝福油\n1/1 超级祝福油\n",
         u";1/1 祝福油\n#CHILD 祝福油\n1/1 超级祝福油\n1/100 祝福油 1\n", 4},
        {"free text is no drop table", u"说明：祝福油\r\n", u"", 0, false, TextProblem::notDropTable},
    };
    DropEdit edit;
    edit.kind = EditKind::add;
    edit.addedLine = gbk("1/100 祝福油 1");
    edit.addedItem = gbk("祝福油");
    const ItemLookup keys = lookupOfItems({edit.addedItem});
    for (const auto& c : cases) {
        for (const auto& encoding : kEncodings) {
            // An empty file has no encoding but GBK: with a mark it has one.
            if (c.raw.empty() && std::string_view(encoding.name) == "UTF-8") continue;
            SCOPED_TRACE(std::string(c.name) + ", " + encoding.name);
            const std::string raw = encoding.bytes(c.raw);
            TextBuffer output;
            std::vector<EditedLine> edited;
            bool alreadyDrops = !c.alreadyDrops;
            ASSERT_EQ(editDropText(raw, keys, edit, output, &edited, &alreadyDrops), c.problem);
            if (c.problem) continue;
            EXPECT_EQ(hexBytes(output.bytes()), hexBytes(encoding.bytes(c.added)));
            EXPECT_EQ(alreadyDrops, c.alreadyDrops);
            ASSERT_EQ(edited.size(), c.number == 0 ? 0u : 1u);
            if (edited.empty()) continue;
            EXPECT_EQ(edited[0].number, c.number);
            EXPECT_EQ(edited[0].before, "");
            EXPECT_EQ(edited[0].after, edit.addedLine);
        }
    }
}

// A file that cannot be decoded whole, or whose lines cannot be found in its own bytes as decoded, is left
// alone by every edit with its reason; a line whose raw fields are not the ones the collapsed line reads stays.
TEST(EditDropText, WhatCannotBeEditedExactlyStaysAsItIs) {
    DropEdit rename;
    rename.kind = EditKind::rename;
    rename.newItem = gbk("超级祝福油");
    DropEdit rate;
    rate.kind = EditKind::rate;
    rate.rate = *parseRateChange("x10");
    DropEdit add;
    add.kind = EditKind::add;
    add.addedLine = gbk("1/100 苹果");
    add.addedItem = gbk("苹果");
    struct Case {
        const char* name;
        std::string raw;
        std::optional<TextProblem> problem;  // none: the file comes out unchanged
    };
    const Case cases[] = {
        {"a lone surrogate", std::string("\xFF\xFE\x00\xD8", 4), TextProblem::badUtf16},
        // Text enough that Windows' own Unicode test does not take a short line with a 00 for UTF-16.
        {"a 00 byte", gbk("1/100 祝福油\r\n1/100 祝福油\r\n1/50") + std::string(1, '\0') + gbk(" 苹果\r\n"),
         TextProblem::holdsNul},
        {"an NPC script", gbk("checkitem 祝福油 1\r\n"), TextProblem::notDropTable},
        {"an overlong UTF-8 line end",
         "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\xC0\x8A"
         "1/1 a\n",
         TextProblem::badUtf8},
        // The collapse reads B0 TAB as B0 and a space of its own, the raw line as one character B0 09: the item
        // fields differ (the rate fields do not, so a rate change may go on).
        {"a TAB after a lead byte", gbk("1/1 苹果\r\n1/100 ") + "\xB0\t\xB0\r\n", std::nullopt},
    };
    const ItemLookup keys = lookupOfItems({gbk("祝福油"), "\xB0 \xB0"});
    for (const auto& c : cases) {
        for (const DropEdit* edit : {&rename, &rate, &add}) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(static_cast<int>(edit->kind)));
            if (edit != &rename && !c.problem) continue;
            TextBuffer output;
            std::vector<EditedLine> edited;
            EXPECT_EQ(editDropText(c.raw, keys, *edit, output, &edited), c.problem);
            EXPECT_TRUE(edited.empty());
            if (!c.problem) {
                EXPECT_EQ(hexBytes(output.bytes()), hexBytes(c.raw));
            }
        }
    }
}

// A UTF-8 table without its mark is told from GBK by its bytes alone. An added name of rare characters can tip
// that judgement, and every later run would then read the whole table as GBK: the table stays as it is instead.
// (The bytes are a case the edit fuzzer found.)
TEST(EditDropText, AnEditThatWouldChangeHowTheFileIsReadStaysOut) {
    const std::string raw =
        "100 \xE7\xA5\x9D\xE7\xA5\x95\xE7\xA6\x8F\xE6\xB2\xB9\n"
        "101/77 ??????02";
    ASSERT_EQ(detectTextEncodingOfBytes(raw), EncodingKind::utf8);
    const std::string item = "!\xD7\x42\\G\\,\xD7\x57\xCE\xD0";
    DropEdit add;
    add.kind = EditKind::add;
    add.addedLine = "1/77 " + item;
    add.addedItem = item;
    TextBuffer output;
    std::vector<EditedLine> edited;
    EXPECT_EQ(editDropText(raw, lookupOfItems({item}), add, output, &edited), TextProblem::encodingWouldChange);
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(hexBytes(output.bytes()), hexBytes(raw));
    // The same line added to a table that stays UTF-8 either way goes in.
    const std::string plain = "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\n";
    EXPECT_EQ(editDropText(plain, lookupOfItems({item}), add, output, &edited), std::nullopt);
    EXPECT_EQ(edited.size(), 1u);
}

// In GBK a blank after a lead byte belongs to its character, in the raw line as in the line rule: B0 20 "a" is
// one item, renamed whole, and the count after it stays.
TEST(EditDropText, ABlankAfterALeadByteBelongsToTheItem) {
    DropEdit rename;
    rename.kind = EditKind::rename;
    rename.newItem = gbk("金条");
    TextBuffer output;
    ASSERT_EQ(editDropText("1/100 \xB0 a\t2\r\n", lookupOfItems({"\xB0 a"}), rename, output), std::nullopt);
    EXPECT_EQ(hexBytes(output.bytes()), hexBytes(gbk("1/100 金条\t2\r\n")));
}

}  // namespace
