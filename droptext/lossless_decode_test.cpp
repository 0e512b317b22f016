// Found by fuzzing the rewrite: GBK bytes that happen to be valid UTF-8 were "converted" and their
// characters became "?" on a second run. A conversion that would lose a character leaves the file alone and
// names the character; GBK that merely scans as 2-byte UTF-8 is read as GBK.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "droptext/drop_text.h"
#include "droptext/item_lookup.h"
#include "testsupport/gbk.h"
#include "text/text_buffer.h"

namespace {

TEST(CleanDropText, NeverTradesACharacterForAQuestionMark) {
    struct Case {
        const char* name;
        std::string raw;
        std::optional<TextProblem> reason;
        std::string cleaned;  // when not left alone; else the detail
    };
    const ItemLookup lookup = lookupOfItems({gbk("祝福油"), "a"});
    const Case cases[] = {
        {"GBK 祝 alone scans as 2-byte UTF-8 and stays GBK", "1/1 b\r1 \xD7\xA3\t\t x", std::nullopt,
         "1/1 b\r1 \xD7\xA3 x\r"},
        {"after a UTF-8 mark it reads as U+05E3, which GBK lacks",
         "\xEF\xBB\xBF"
         "1 a\r1 \xD7\xA3 x",
         TextProblem::notInGbk, "U+05E3"},
        {"GBK 涓丂 that is also UTF-8 丁@ stays GBK", "1/1 \xE4\xB8\x81\x40\r\n", std::nullopt,
         "1/1 \xE4\xB8\x81\x40\r\n"},
        {"UTF-8 emoji", "1 b\n1 \xE7\xA5\x9D\xF0\x9F\x98\x80\n", TextProblem::notInGbk, "U+1F600"},
        {"UTF-8 of a surrogate", "1 \xE7\xA5\x9D\n1 \xED\xA0\x80\n", TextProblem::notInGbk, "U+D800"},
        {"UTF-16 emoji",
         std::string("\xFF\xFE"
                     "1\0 \0b\0\n\0\x3D\xD8\x00\xDE",
                     14),
         TextProblem::notInGbk, "U+1F600"},
        {"UTF-8 question marks of its own stay", "1/1 a\n1/1 ?\xE7\xA5\x9D?\n", std::nullopt, gbk("1/1 ?祝?\n")},
        {"UTF-16 question mark of its own stays",
         std::string("\xFF\xFE"
                     "1\0/\0"
                     "1\0 \0?\0",
                     12),
         std::nullopt, "1/1 ?\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer output;
        std::string detail;
        const auto reason = cleanDropText(c.raw, lookup, output, nullptr, &detail);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(c.reason ? detail : hexBytes(output.bytes()), c.reason ? c.cleaned : hexBytes(c.cleaned));
    }
}

}  // namespace
