/*
 * Runs rewriteDropFile on real files of a temporary tree, one file at a time through the tree's
 * freshly opened root and with no run record, then checks the bytes left on disk and the
 * left-alone reason. Table cases go through expectRewrites, which wants exact output bytes and no
 * reason, or through a loop that wants the bytes untouched and a given reason. Further tests cover
 * buffers shared across files, a file with a second hard link, files that need no new bytes (never
 * written, even when read-only) and what a dry run reports.
 */
#include "clean/rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// Index 0 and index 1 are what a removed line's `item` reports; the second contains the first, so
// only a whole field may match.
std::vector<std::string> kKeys() {
    return {gbk("祝福油"), gbk("超级祝福油")};
}

// The bytes of a UTF-16 text, little- or big-endian.
std::string utf16(std::u16string_view units, bool bigEndian) {
    // No byte-order mark is written: callers prepend FF FE or FE FF themselves, and one case gives
    // none.
    std::string out;
    for (char16_t u : units) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        // Each unit becomes two bytes: '1' (0x0031) gives 31 00 little-endian and 00 31
        // big-endian.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// Rewrites the drop file `name` (UTF-8) of the tree as the walk would, through the tree's open root.
DropFileOutcome rewriteIn(const TempTree& tree, const std::string& name, const ItemLookup& keys,
                          const JobOptions& options = {}) {
    TreeError error = TreeError::none;
    // Opened anew on each call, so every rewrite sees the tree as the test last left it; a failure
    // to open is flagged but the call still goes on.
    const TreeDirectory root = openTreeRoot(gbk(tree.root()), error);
    EXPECT_TRUE(root.isOpen());
    DropFileBuffers buffers;
    const SystemName systemName = systemNameOf(gbk(name));
    // The file lies in the root itself: no folder names, an empty path and no `root`, so the
    // in-place check always passes, and with no record nothing is kept before the replace. The
    // braced temporaries bound to the reference members live only until this call returns.
    return rewriteDropFile({root, systemName, {}, {}}, keys, options, nullptr, buffers);
}

std::optional<LeftAloneReason> reasonOf(const DropFileOutcome& outcome) {
    // Empty unless the file was left alone, so one EXPECT_EQ checks both whether and why.
    return outcome.leftAlone ? std::optional(outcome.reason) : std::nullopt;
}

struct Outcome {
    std::string bytes;
    std::optional<LeftAloneReason> reason;
};

Outcome rewriteOne(const std::vector<std::string>& keys, const std::string& content) {
    // A fresh tree per case keeps one case's file from reaching the next.
    TempTree tree;
    tree.write("a.txt", content);
    const DropFileOutcome outcome = rewriteIn(tree, "a.txt", lookupOfItems(keys));
    // Reads the file back after the rewrite, so the test sees what was really written.
    return {tree.read("a.txt"), reasonOf(outcome)};
}

struct RewriteCase {
    const char* name;
    std::vector<std::string> keys;
    std::string before;
    std::string after;
};

void expectRewrites(const std::vector<RewriteCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = rewriteOne(c.keys, c.before);
        EXPECT_EQ(hexBytes(got.bytes), hexBytes(c.after));
        // Where the expected bytes equal the input, this catches a file that was refused rather
        // than found needing nothing.
        EXPECT_FALSE(got.reason.has_value());
    }
}

TEST(RewriteDropFile, DropsTheLinesOfListedItems) {
    // The two runs sit on either side of where collapsing stops: 178 blanks collapse, so the line
    // is matched and dropped; 179 leave two blanks between the fields, and the line stays.
    const std::string run179(179, ' ');
    const std::string run178(178, ' ');
    expectRewrites({
        {"the three-line example", kKeys(), gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10 超级祝福油\r\n"),
         gbk("1/50 苹果\r\n")},
        {"a TAB between the fields", kKeys(), gbk("1/100\t祝福油\r\n1/50\t苹果\r\n"), gbk("1/50 苹果\r\n")},
        {"an indented line goes, one kept keeps one blank", kKeys(), gbk("  1/100 祝福油\r\n\t\t1/50 苹果\r\n"),
         gbk(" 1/50 苹果\r\n")},
        {"only the second field counts", kKeys(), gbk("1/1 苹果 祝福油\r\n1/1 祝福油 500\r\n"),
         gbk("1/1 苹果 祝福油\r\n")},
        {"a line of one field stays", kKeys(), gbk("1/1 a\r\n祝福油\r\n"), gbk("1/1 a\r\n祝福油\r\n")},
        {"a trailing blank adds no field", kKeys(), gbk("1/1 a\r\n1/1 \r\n"), gbk("1/1 a\r\n1/1 \r\n")},
        {"a comment stays", kKeys(), gbk(";1/100 祝福油\r\n1/100 祝福油\r\n"), gbk(";1/100 祝福油\r\n")},
        {"blank lines stay", kKeys(), gbk("\r\n1/100 祝福油\r\n\r\n"), "\r\n\r\n"},
        {"178 blanks collapse to one", kKeys(), gbk("1/100") + run178 + gbk("祝福油\r\n"), ""},
        {"179 blanks leave two, so the key is 【】", kKeys(), gbk("1/100") + run179 + gbk("祝福油\r\n"),
         gbk("1/100  祝福油\r\n")},
        {"a #call line is no drop line", kKeys(), gbk("#call 祝福油\r\n1/1 祝福油\r\n#call [\\掉落.txt] @x\r\n"),
         gbk("#call 祝福油\r\n#call [\\掉落.txt] @x\r\n")},
        {"keys are case-sensitive", {"Sword"}, "1/5 SWORD\r\n1/5 Sword\r\n", "1/5 SWORD\r\n"},
        {"an item inside a longer one is no item", {gbk("【活动】礼包")}, gbk("1/1 活动\r\n1/1 【活动】礼包\r\n"),
         gbk("1/1 活动\r\n")},
        {"a member typed with a blank never matches", {gbk(" 祝福油")}, gbk("1/1 祝福油\r\n"), gbk("1/1 祝福油\r\n")},
        // The euro sign (80) and FF are characters of one byte: the space after them separates fields.
        {"a space after the euro sign separates", {"b\x80"}, "1/1 b\x80 x\r\n1/2 a\r\n", "1/2 a\r\n"},
        {"a space after FF separates", {"b\xFF"}, "1/1 b\xFF a\r\n1/2 a\r\n", "1/2 a\r\n"},
    });
}

// GBK whose every character also reads as a 2-byte UTF-8 sequence is GBK: 墨 (C4 AB) is not turned into ī
// (U+012B), and the line of 伞 (C9 A1) goes when 伞 is listed.
TEST(RewriteDropFile, ReadsGbkThatLooksLikeShortUtf8AsGbk) {
    expectRewrites({
        {"墨 伞 梅", {gbk("伞")}, gbk("1/1 墨\r\n1/2 伞\r\n1/3 梅\r\n"), gbk("1/1 墨\r\n1/3 梅\r\n")},
    });
}

TEST(RewriteDropFile, KeepsEachLineEnd) {
    // A final line without an end gains the end of the line just before it in the input, dropped
    // or not (CR LF when there is none); a 0-byte file becomes CR LF, yet a file whose every line
    // is dropped becomes empty.
    expectRewrites({
        {"no final line end gains CR LF", kKeys(), gbk("1/50 苹果\r\n1/10 香蕉"), gbk("1/50 苹果\r\n1/10 香蕉\r\n")},
        {"LF lines stay LF and are judged one by one", kKeys(), gbk("1/100 祝福油 x\n1/50 苹果\n"), gbk("1/50 苹果\n")},
        {"a lone CR ends a line", kKeys(), gbk("1/100 祝福油\r1/50 苹果\r"), gbk("1/50 苹果\r")},
        {"mixed ends, each kept, the last gains the one before", kKeys(), "1/1 a\r\n1/1 b\n1/1 c\r1/1 d",
         "1/1 a\r\n1/1 b\n1/1 c\r1/1 d\r"},
        {"the last line gains the end of a dropped line", kKeys(), gbk("1/50 苹果\n1/100 祝福油\r\n1/10 香蕉"),
         gbk("1/50 苹果\n1/10 香蕉\r\n")},
        {"CR CR LF is a line with CR, then an empty line", kKeys(), "1/1 a\r\r\n", "1/1 a\r\r\n"},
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
    // Whatever the input encoding, the output is GBK with no mark, and a lone mark becomes one
    // empty line, CR LF.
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
    // The lengths given to std::string keep the NUL bytes, which would otherwise end the literal,
    // and a literal split after an escape keeps the next character out of it: "\0" "2" is not
    // "\02", and "\xBF" "1" is not one hex escape.
    const Case cases[] = {
        {"UTF-8 after its mark turns bad",
         "\xEF\xBB\xBF"
         "1/1 \xE8\x8B\xB9\r\n1/1 \xFF\r\n",
         LeftAloneReason::badUtf8},
        {"a lead byte FE that the scan lets through", "1/1 \xFE\xBF\xBF\xBF\xBF\xBF\xBF\r\n", LeftAloneReason::badUtf8},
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
        // A file that cannot be read whole keeps every byte: the output buffer's work is never
        // written.
        EXPECT_EQ(hexBytes(got.bytes), hexBytes(c.content));
        EXPECT_EQ(got.reason, c.reason);
    }
}

TEST(RewriteDropFile, NeverWritesOneFilesLinesIntoAnother) {
    TempTree tree;
    tree.write("a.txt", gbk("1/50 苹果\r\n1/100 祝福油\r\n"));
    tree.mkdir("d.txt");
    TreeError error = TreeError::none;
    const TreeDirectory root = openTreeRoot(gbk(tree.root()), error);
    DropFileBuffers buffers;  // shared, as the walk shares them between the files of a folder
    const ItemLookup keys = lookupOfItems(kKeys());
    const auto rewrite = [&](const char* name) {
        const SystemName systemName = systemNameOf(name);
        return reasonOf(rewriteDropFile({root, systemName, {}, {}}, keys, {}, nullptr, buffers));
    };
    EXPECT_EQ(rewrite("a.txt"), std::nullopt);
    // A name that is not there is left alone as notLoaded, readFailure's fallback, and is never
    // created.
    EXPECT_EQ(rewrite("gone.txt"), LeftAloneReason::notLoaded);
    // A folder with a .txt name is refused as notRegularFile and stays an empty folder.
    EXPECT_EQ(rewrite("d.txt"), LeftAloneReason::notRegularFile);
    // The output still buffered from a.txt must not reach the later names: none is created or
    // filled.
    EXPECT_FALSE(tree.exists("gone.txt"));
    EXPECT_EQ(tree.listing(), "a.txt d.txt");
    EXPECT_EQ(tree.listing("d.txt"), "");
    EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));
}

TEST(RewriteDropFile, ADropTableWithASecondNameIsLeftAloneRatherThanSplit) {
    namespace fs = std::filesystem;
    TempTree tree;
    const std::string listed = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    const std::string clean = gbk("1/50 苹果\r\n");
    tree.write("a.txt", listed);
    tree.write("clean.txt", clean);
    std::error_code ec;
    // Each file gets a second name in the same folder, so its link count is 2.
    fs::create_hard_link(tree.path("a.txt"), tree.path("a-second"), ec);
    fs::create_hard_link(tree.path("clean.txt"), tree.path("clean-second"), ec);
    if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
    const ItemLookup keys = lookupOfItems(kKeys());
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        JobOptions options;
        options.dryRun = dryRun;
        // The link check comes before the dry run stops, so both passes refuse a.txt.
        EXPECT_EQ(reasonOf(rewriteIn(tree, "a.txt", keys, options)), LeftAloneReason::hardLinks);
        // Nothing to change: nothing to tell.
        EXPECT_EQ(reasonOf(rewriteIn(tree, "clean.txt", keys, options)), std::nullopt);
        EXPECT_EQ(tree.read("a.txt"), listed);
        // The second name still shares the old bytes, neither split off nor rewritten.
        EXPECT_EQ(tree.read("a-second"), listed);
    }
}

TEST(RewriteDropFile, WritesOnlyWhatChanges) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: sets file times finer than the second Windows keeps through std::filesystem";
#endif
    namespace fs = std::filesystem;
    TempTree tree;
    const std::string clean = gbk("1/50 苹果\r\n");
    tree.write("clean.txt", clean);
    tree.write("clean-lf.txt", gbk("1/50 苹果\n1/10 香蕉\n"));
    tree.write("locked.txt", gbk("1/50 苹果\r\n1/100 祝福油\r\n"));
    tree.write("locked-clean.txt", clean);
    // A year back, so a rewrite of these files would show as a newer time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const char* name : {"clean.txt", "clean-lf.txt", "locked-clean.txt"})
        fs::last_write_time(tree.path(name), old);
    // 0444: nobody may write, so the replace check refuses locked.txt with readOnly.
    chmod(tree.path("locked.txt").c_str(), 0444);
    chmod(tree.path("locked-clean.txt").c_str(), 0444);

    const ItemLookup keys = lookupOfItems(kKeys());
    EXPECT_EQ(reasonOf(rewriteIn(tree, "clean.txt", keys)), std::nullopt);
    // LF lines are kept as LF, so this file needs no new bytes.
    EXPECT_EQ(reasonOf(rewriteIn(tree, "clean-lf.txt", keys)), std::nullopt);
    EXPECT_EQ(reasonOf(rewriteIn(tree, "locked.txt", keys)), LeftAloneReason::readOnly);
    // Unchanged bytes return before the replace check, so a read-only file that needs nothing gets
    // no reason.
    EXPECT_EQ(reasonOf(rewriteIn(tree, "locked-clean.txt", keys)), std::nullopt);
    for (const char* name : {"clean.txt", "clean-lf.txt", "locked-clean.txt"}) {
        SCOPED_TRACE(name);
        // An untouched time proves the file was not replaced with equal bytes.
        EXPECT_EQ(fs::last_write_time(tree.path(name)), old);
    }
    EXPECT_EQ(tree.read("locked.txt"), gbk("1/50 苹果\r\n1/100 祝福油\r\n"));
    EXPECT_EQ(tree.listing(), "clean-lf.txt clean.txt locked-clean.txt locked.txt");  // no temporary left
}

TEST(RewriteDropFile, DryRunWritesNothingAndTellsWhatWouldGo) {
    TempTree tree;
    const std::string listed = gbk("1/100 祝福油\r\n1/50 苹果\r\n1/10\t超级祝福油\r\n");
    const std::string blanks = gbk("1/50  苹果\r\n");
    const std::string clean = gbk("1/50 苹果\r\n");
    tree.write("listed.txt", listed);
    tree.write("blanks.txt", blanks);
    tree.write("clean.txt", clean);
    tree.write("locked.txt", listed);
    chmod(tree.path("locked.txt").c_str(), 0444);
    const JobOptions dryRun{true};
    const ItemLookup keys = lookupOfItems(kKeys());

    const DropFileOutcome gone = rewriteIn(tree, "listed.txt", keys, dryRun);
    EXPECT_TRUE(gone.changed);
    ASSERT_EQ(gone.removed.size(), 2u);
    // Numbered in the file, counted for their items, and shown as they stand, the TAB not collapsed.
    EXPECT_EQ(gone.removed[0].number, 1);
    // `item` is the key's index in kKeys: 0 for 祝福油, 1 for 超级祝福油.
    EXPECT_EQ(gone.removed[0].item, 0);
    EXPECT_EQ(gone.removed[0].text, gbk("1/100 祝福油"));
    EXPECT_EQ(gone.removed[1].number, 3);
    EXPECT_EQ(gone.removed[1].item, 1);
    EXPECT_EQ(gone.removed[1].text, gbk("1/10\t超级祝福油"));
    // Two blanks collapse to one, so the bytes change although no line goes.
    const DropFileOutcome reformatted = rewriteIn(tree, "blanks.txt", keys, dryRun);
    EXPECT_TRUE(reformatted.changed);
    EXPECT_TRUE(reformatted.removed.empty());
    const DropFileOutcome unchanged = rewriteIn(tree, "clean.txt", keys, dryRun);
    EXPECT_FALSE(unchanged.changed);
    // What the real run would refuse, the dry run does not promise.
    const DropFileOutcome locked = rewriteIn(tree, "locked.txt", keys, dryRun);
    // checkReplaceable runs before the dry run returns, so the read-only file is refused as the
    // real run would refuse it, and leaving it alone clears its removed lines.
    EXPECT_EQ(reasonOf(locked), LeftAloneReason::readOnly);
    EXPECT_TRUE(locked.removed.empty());

    // None of the four files is written in a dry run.
    EXPECT_EQ(tree.read("listed.txt"), listed);
    EXPECT_EQ(tree.read("blanks.txt"), blanks);
    EXPECT_EQ(tree.read("clean.txt"), clean);
    EXPECT_EQ(tree.read("locked.txt"), listed);
}

}  // namespace
