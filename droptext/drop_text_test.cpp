#include "droptext/drop_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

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
    for (int n = 0; n <= 1000; ++n) {
        for (const bool withTabs : {false, true}) {
            std::string run(n, ' ');
            if (withTabs)
                for (int i = 0; i < n; i += 3)
                    run[i] = '\t';
            const std::string text = "1/1" + run + "x\r\n" + run;
            ASSERT_EQ(collapseBlanks(text), collapseBlanksByReplacing(text)) << n << (withTabs ? " with TABs" : "");
        }
    }
    EXPECT_EQ(collapseBlanks(std::string(179, ' ')), "  ");
    EXPECT_EQ(collapseBlanks(std::string(180, ' ')), " ");
    EXPECT_EQ(collapseBlanks(std::string(779, ' ')), "   ");
}

TEST(SecondField, AgreesWithSplitAt) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"chance and item", gbk("1/100 祝福油"), gbk("祝福油")},
        {"a leading blank makes an empty first field", gbk(" 1/100 祝福油"), "1/100"},
        {"two blanks make an empty second field", "1/100  x", ""},
        {"a trailing blank adds no field", "1/100 ", std::nullopt},
        {"an empty line has no field", "", std::nullopt},
        {"a blank after a lead byte belongs to it", "a\xB0 b", std::nullopt},
        {"a lone lead byte at the end stays in its field", "a \xB0", "\xB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = secondField(c.line);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.want);
    }
    std::mt19937 random(7);
    const char alphabet[] = {' ', ' ', 'a', '\xB0', '\xA1', '\xA3'};
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const int n = static_cast<int>(random() % 9);
        for (int k = 0; k < n; ++k)
            line += alphabet[random() % sizeof alphabet];
        const auto members = splitAt(line, " ");
        const auto got = secondField(line);
        ASSERT_EQ(got.has_value(), members.size() >= 2) << hexBytes(line);
        if (got) {
            ASSERT_EQ(*got, members[1]) << hexBytes(line);
        }
    }
}

// The rewrite of a GBK text said as plainly as it can be: blanks collapsed by the chain of replacements,
// lines cut at CR LF, LF or a lone CR, a line dropped when splitAt's second member, in 【】, occurs in the
// keys; each kept line with its own end, the last one without an end taking the end of the line before it.
std::string plainRewrite(std::string_view raw, const std::string& keys) {
    const std::string text = collapseBlanksByReplacing(raw);
    std::string out;
    std::string previousEnd = kCrLf;
    std::size_t start = 0;
    do {
        const std::size_t end = text.find_first_of("\r\n", start);
        std::string line;
        std::string lineEnd;
        if (end == std::string::npos) {
            line = text.substr(start);
            lineEnd = previousEnd;
            start = text.size();
        } else {
            line = text.substr(start, end - start);
            lineEnd = text.compare(end, 2, kCrLf) == 0 ? kCrLf : text.substr(end, 1);
            start = end + lineEnd.size();
        }
        previousEnd = lineEnd;
        const auto fields = splitAt(line, " ");
        if (fields.size() >= 2 && keys.find(gbk("【") + fields[1] + gbk("】")) != std::string::npos) continue;
        // A lone CR kept after a dropped line must not swallow the LF of an empty line that follows.
        if (line.empty() && lineEnd == "\n" && !out.empty() && out.back() == '\r') out += "\n";
        out += line + lineEnd;
    } while (start < text.size());
    return out;
}

// Random texts built from the pieces drop files are made of, and of the odd bytes that make the rules
// matter: runs of blanks long and short, every line end, lone lead bytes, a space after a lead byte,
// brackets, and listed items inside longer ones.
TEST(CleanDropText, AgreesWithThePlainRewrite) {
    const std::string keys = gbk("【祝福油】【超级祝福油】【【活动】礼包】【a b】【】");
    const std::string pieces[] = {" ",
                                  " ",
                                  " ",
                                  "\t",
                                  "\r",
                                  "\n",
                                  "\r\n",
                                  "\r\n",
                                  "1/100",
                                  "a",
                                  "b",
                                  gbk("祝福油"),
                                  gbk("超级祝福油"),
                                  gbk("活动"),
                                  gbk("礼包"),
                                  gbk("【"),
                                  gbk("】"),
                                  "\xB0",
                                  "\xB0 ",
                                  "\xA1",
                                  std::string(179, ' '),
                                  std::string(8, ' ') + "\t"};
    const ItemLookup lookup = buildItemLookup(keys);
    std::mt19937 random(11);
    int changed = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        const int n = static_cast<int>(random() % 14);
        for (int k = 0; k < n; ++k)
            text += pieces[random() % std::size(pieces)];
        if (detectTextEncodingOfBytes(text) != EncodingKind::ansi) continue;
        TextBuffer output;
        ASSERT_FALSE(cleanDropText(text, lookup, output).has_value()) << hexBytes(text);
        const std::string want = plainRewrite(text, keys);
        ASSERT_EQ(hexBytes(output.bytes()), hexBytes(want)) << "text " << hexBytes(text);
        changed += want != text;
    }
    EXPECT_GT(changed, 10000) << "the texts must exercise the rules";
}

}  // namespace
