#include "clean/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "clean/encoding.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "text/text_buffer.h"
#include "text/text_ops.h"

namespace {

const std::string kCrLf = "\r\n";

std::string kKeys() {
    return gbk("【祝福油】【超级祝福油】");
}

// The bytes of a UTF-16 text, little- or big-endian.
std::string utf16(std::u16string_view units, bool bigEndian) {
    std::string out;
    for (char16_t u : units) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

struct Outcome {
    std::string bytes;
    std::optional<LeftAloneReason> reason;
};

Outcome rewriteOne(const std::string& keys, const std::string& content) {
    TempTree tree;
    tree.write("a.txt", content);
    TextBuffer source;
    TextBuffer output;
    const auto reason = rewriteDropFile(tree.path("a.txt"), source, output, buildItemLookup(keys));
    return {tree.read("a.txt"), reason};
}

struct RewriteCase {
    const char* name;
    std::string keys;
    std::string before;
    std::string after;
};

void expectRewrites(const std::vector<RewriteCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = rewriteOne(c.keys, c.before);
        EXPECT_EQ(hexBytes(got.bytes), hexBytes(c.after));
        EXPECT_FALSE(got.reason.has_value());
    }
}

TEST(RewriteDropFile, DropsTheLinesOfListedItems) {
    const std::string run179(179, ' ');
    const std::string run178(178, ' ');
    expectRewrites({
        {"the three-line example", kKeys(), gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10 超级祝福油\r\n"),
         gbk("1/50 苹果\r\n")},
        {"a TAB between the fields", kKeys(), gbk("1/100\t祝福油\r\n1/50\t苹果\r\n"), gbk("1/50 苹果\r\n")},
        {"leading blanks make 1/100 the second field", kKeys(), gbk("  1/100 祝福油\r\n"), gbk(" 1/100 祝福油\r\n")},
        {"only the second field counts", kKeys(), gbk("1/1 苹果 祝福油\r\n1/1 祝福油 500\r\n"),
         gbk("1/1 苹果 祝福油\r\n")},
        {"a line of one field stays", kKeys(), gbk("祝福油\r\n"), gbk("祝福油\r\n")},
        {"a trailing blank adds no field", kKeys(), gbk("祝福油 \r\n"), gbk("祝福油 \r\n")},
        {"blank lines stay", kKeys(), gbk("\r\n1/100 祝福油\r\n\r\n"), "\r\n\r\n"},
        {"178 blanks collapse to one", kKeys(), gbk("1/100") + run178 + gbk("祝福油\r\n"), ""},
        {"179 blanks leave two, so the key is 【】", kKeys(), gbk("1/100") + run179 + gbk("祝福油\r\n"),
         gbk("1/100  祝福油\r\n")},
        {"a #call line is judged like any other", kKeys(), gbk("#call 祝福油\r\n#call [\\掉落.txt] @x\r\n"),
         gbk("#call [\\掉落.txt] @x\r\n")},
        {"keys are case-sensitive", gbk("【Sword】"), "1/5 SWORD\r\n1/5 Sword\r\n", "1/5 SWORD\r\n"},
        {"a key found inside a longer item", gbk("【【活动】礼包】"), gbk("1/1 活动\r\n1/1 礼包\r\n"),
         gbk("1/1 礼包\r\n")},
        {"a member typed with a blank never matches", gbk("【 祝福油】"), gbk("1/1 祝福油\r\n"), gbk("1/1 祝福油\r\n")},
    });
}

TEST(RewriteDropFile, KeepsEachLineEnd) {
    expectRewrites({
        {"no final line end gains CR LF", kKeys(), gbk("1/50 苹果\r\n1/10 香蕉"), gbk("1/50 苹果\r\n1/10 香蕉\r\n")},
        {"LF lines stay LF and are judged one by one", kKeys(), gbk("1/100 祝福油 x\n1/50 苹果\n"), gbk("1/50 苹果\n")},
        {"a lone CR ends a line", kKeys(), gbk("1/100 祝福油\r1/50 苹果\r"), gbk("1/50 苹果\r")},
        {"mixed ends, each kept, the last gains the one before", kKeys(), "a 1\r\nb 2\nc 3\rd 4",
         "a 1\r\nb 2\nc 3\rd 4\r"},
        {"the last line gains the end of a dropped line", kKeys(), gbk("1/50 苹果\n1/100 祝福油\r\n1/10 香蕉"),
         gbk("1/50 苹果\n1/10 香蕉\r\n")},
        {"CR CR LF is a line with CR, then an empty line", kKeys(), "a\r\r\n", "a\r\r\n"},
        {"a lone CR meeting an empty LF line after a drop gains LF", kKeys(), gbk("a\r1/1 祝福油\r\n\nb\r\n"),
         "a\r\n\nb\r\n"},
        {"a 0-byte file becomes CR LF", kKeys(), "", "\r\n"},
        {"a lone line gains CR LF", kKeys(), gbk("1/50 苹果"), gbk("1/50 苹果\r\n")},
        {"a lone LF stays", kKeys(), "\n", "\n"},
        {"every line dropped leaves an empty file", kKeys(), gbk("1/1 祝福油\n1/2 祝福油"), ""},
    });
}

TEST(RewriteDropFile, ConvertsUtf8AndUtf16ToGbk) {
    const std::string utf8Text =
        "1/100 \xE7\xA5\x9D\xE7\xA6\x8F\xE6\xB2\xB9\r\n1/50 \xE8\x8B\xB9\xE6\x9E\x9C\r\n";  // 祝福油, 苹果
    const std::u16string utf16Text = u"1/100 祝福油\r\n1/50 苹果\r\n";
    expectRewrites({
        {"UTF-8 without a mark", kKeys(), utf8Text, gbk("1/50 苹果\r\n")},
        {"UTF-8 with a mark, which is dropped", kKeys(), "\xEF\xBB\xBF" + utf8Text, gbk("1/50 苹果\r\n")},
        {"a UTF-8 mark before 7-bit text", kKeys(),
         "\xEF\xBB\xBF"
         "1/1 a\r\n",
         "1/1 a\r\n"},
        {"a UTF-8 mark alone", kKeys(), "\xEF\xBB\xBF", "\r\n"},
        {"UTF-16 little-endian with a mark", kKeys(), "\xFF\xFE" + utf16(utf16Text, false), gbk("1/50 苹果\r\n")},
        {"UTF-16 big-endian with a mark", kKeys(), "\xFE\xFF" + utf16(utf16Text, true), gbk("1/50 苹果\r\n")},
        {"UTF-16 little-endian without a mark", kKeys(), utf16(utf16Text, false), gbk("1/50 苹果\r\n")},
    });
}

TEST(RewriteDropFile, LeavesAloneWhatItCannotReadWhole) {
    struct Case {
        const char* name;
        std::string content;
        LeftAloneReason reason;
    };
    const Case cases[] = {
        {"UTF-8 after its mark turns bad",
         "\xEF\xBB\xBF"
         "1/1 \xE8\x8B\xB9\r\n1/1 \xFF\r\n",
         LeftAloneReason::badUtf8},
        {"a lead byte FE that the scan lets through", "1/1 \xFE\x80\x80\x80\x80\x80\x80\r\n", LeftAloneReason::badUtf8},
        {"UTF-16 of odd length",
         std::string("\xFF\xFE"
                     "1\0"
                     "2",
                     5),
         LeftAloneReason::badUtf16},
        {"UTF-16 with a lone surrogate",
         std::string("\xFF\xFE\x00\xD8"
                     "1\0",
                     6),
         LeftAloneReason::badUtf16},
        {"a NUL in UTF-16",
         std::string("\xFF\xFE"
                     "1\0\0\0"
                     "2\0",
                     8),
         LeftAloneReason::holdsNul},
        {"a NUL decoded from UTF-8",
         "\xEF\xBB\xBF"
         "1/1 a\xC0\x80\r\n",
         LeftAloneReason::holdsNul},
        {"a NUL in GBK", gbk("1/100 祝福油\r\n1/100 祝福油\r\n1/50") + std::string(1, '\0') + gbk(" 苹果\r\n"),
         LeftAloneReason::holdsNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = rewriteOne(kKeys(), c.content);
        EXPECT_EQ(hexBytes(got.bytes), hexBytes(c.content));
        EXPECT_EQ(got.reason, c.reason);
    }
}

TEST(RewriteDropFile, NeverWritesOneFilesLinesIntoAnother) {
    TempTree tree;
    tree.write("a.txt", gbk("1/50 苹果\r\n1/100 祝福油\r\n"));
    tree.mkdir("d.txt");
    TextBuffer source;
    TextBuffer output;
    const ItemLookup keys = buildItemLookup(kKeys());
    EXPECT_EQ(rewriteDropFile(tree.path("a.txt"), source, output, keys), std::nullopt);
    EXPECT_EQ(rewriteDropFile(tree.path("gone.txt"), source, output, keys), LeftAloneReason::notLoaded);
    EXPECT_EQ(rewriteDropFile(tree.path("d.txt"), source, output, keys), LeftAloneReason::notLoaded);
    EXPECT_FALSE(tree.exists("gone.txt"));
    EXPECT_EQ(tree.listing(), "a.txt d.txt");
    EXPECT_EQ(tree.listing("d.txt"), "");
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));
}

TEST(RewriteDropFile, WritesOnlyWhatChanges) {
    namespace fs = std::filesystem;
    TempTree tree;
    const std::string clean = gbk("1/50 苹果\r\n");
    tree.write("clean.txt", clean);
    tree.write("clean-lf.txt", gbk("1/50 苹果\n1/10 香蕉\n"));
    tree.write("locked.txt", gbk("1/50 苹果\r\n1/100 祝福油\r\n"));
    tree.write("locked-clean.txt", clean);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const char* name : {"clean.txt", "clean-lf.txt", "locked-clean.txt"})
        fs::last_write_time(tree.path(name), old);
    chmod(tree.path("locked.txt").c_str(), 0444);
    chmod(tree.path("locked-clean.txt").c_str(), 0444);

    TextBuffer source;
    TextBuffer output;
    const ItemLookup keys = buildItemLookup(kKeys());
    EXPECT_EQ(rewriteDropFile(tree.path("clean.txt"), source, output, keys), std::nullopt);
    EXPECT_EQ(rewriteDropFile(tree.path("clean-lf.txt"), source, output, keys), std::nullopt);
    EXPECT_EQ(rewriteDropFile(tree.path("locked.txt"), source, output, keys), LeftAloneReason::readOnly);
    EXPECT_EQ(rewriteDropFile(tree.path("locked-clean.txt"), source, output, keys), std::nullopt);
    for (const char* name : {"clean.txt", "clean-lf.txt", "locked-clean.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::last_write_time(tree.path(name)), old);
    }
    EXPECT_EQ(tree.read("locked.txt"), gbk("1/50 苹果\r\n1/100 祝福油\r\n"));
    EXPECT_EQ(tree.listing(), "clean-lf.txt clean.txt locked-clean.txt locked.txt");  // no temporary left
}

class RecordingObserver final : public JobObserver {
public:
    void fileLeftAlone(std::string_view path, LeftAloneReason reason) override {
        calls.push_back("left alone " + std::string(path) + " " + std::string(leftAloneReasonText(reason)));
    }
    void fileWouldChange(std::string_view path) override { calls.push_back("would change " + std::string(path)); }
    void lineWouldGo(std::string_view path, std::string_view line) override {
        calls.push_back("would go " + std::string(path) + ": " + std::string(line));
    }
    std::vector<std::string> calls;
};

TEST(RewriteDropFile, DryRunWritesNothingAndTellsWhatWouldGo) {
    TempTree tree;
    const std::string listed = gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10\t超级祝福油\r\n");
    const std::string blanks = gbk("1/50  苹果\r\n");
    const std::string clean = gbk("1/50 苹果\r\n");
    tree.write("listed.txt", listed);
    tree.write("blanks.txt", blanks);
    tree.write("clean.txt", clean);
    RecordingObserver observer;
    const JobOptions dryRun{true, &observer};
    TextBuffer source;
    TextBuffer output;
    const ItemLookup keys = buildItemLookup(kKeys());
    for (const char* name : {"listed.txt", "blanks.txt", "clean.txt"})
        EXPECT_EQ(rewriteDropFile(tree.path(name), source, output, keys, dryRun), std::nullopt);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{
                                  "would change " + tree.path("listed.txt"),
                                  "would go " + tree.path("listed.txt") + ": " + gbk("1/100 祝福油"),
                                  "would go " + tree.path("listed.txt") + ": " + gbk("1/10 超级祝福油"),
                                  "would change " + tree.path("blanks.txt"),
                              }));
    EXPECT_EQ(tree.read("listed.txt"), listed);
    EXPECT_EQ(tree.read("blanks.txt"), blanks);
    EXPECT_EQ(tree.read("clean.txt"), clean);
}

// The one-pass collapse must leave exactly what the TAB replacement and the five replaceAll calls leave.
TEST(CollapseBlanks, EqualsTheReplaceAllChain) {
    for (int n = 0; n <= 1000; ++n) {
        for (const bool withTabs : {false, true}) {
            std::string run(n, ' ');
            if (withTabs)
                for (int i = 0; i < n; i += 3)
                    run[i] = '\t';
            const std::string text = "1/1" + run + "x\r\n" + run;
            TextBuffer chain;
            chain.setText(text);
            chain.replaceAll("\t", " ", false);
            for (const char* spaces : {"     ", "     ", "    ", "   ", "  "})
                chain.replaceAll(spaces, " ", false);
            ASSERT_EQ(collapseBlanks(text), chain.bytes()) << n << (withTabs ? " with TABs" : "");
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
    TextBuffer b;
    b.setText(raw);
    b.replaceAll("\t", " ", true);
    for (std::string_view run : {"     ", "     ", "    ", "   ", "  "})
        b.replaceAll(run, " ", true);
    const std::string text(b.bytes());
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
    const std::string pieces[] = {" ", " ", " ", "\t", "\r", "\n", "\r\n", "\r\n", "1/100", "a", "b",
                                  gbk("祝福油"), gbk("超级祝福油"), gbk("活动"), gbk("礼包"), gbk("【"), gbk("】"),
                                  "\xB0", "\xB0 ", "\xA1", std::string(179, ' '), std::string(8, ' ') + "\t"};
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
