/*
 * Tests runFind and makeFindRequest over temporary trees. Each test writes drop tables in chosen
 * encodings, names and kinds of entry, runs a look through a sink that overrides nothing, and
 * checks the lines found, the files left alone or named as no drop table, and that the bytes on
 * disk did not change. The helpers turn each found line into one string and build UTF-8 from
 * UTF-16, so the same table can be written in several encodings.
 */
#include "clean/find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// A line found, as "monster:number rate|text".
std::vector<std::string> shown(const FoundItem& item) {
    std::vector<std::string> lines;
    for (const FoundLine& line : item.lines)
        lines.push_back(line.monster + ":" + std::to_string(line.number) + " " + line.rate + "|" + line.text);
    return lines;
}

// UTF-8 of text in the Basic Multilingual Plane, to write the same table in each encoding.
std::string utf8Of(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes for the rest, 1110xxxx and two continuation bytes: 祝 U+795D gives E7 A5
            // 9D.
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

// A path below the tree as the walk shows it, with the platform's separator: "/a/b.txt" → "\\a\\b.txt" on Windows.
std::string shownBelow(std::string path) {
    for (char& c : path)
        if (c == '/') c = kPathSeparator;
    return path;
}

// Overrides none of JobSink's calls, so the tests hear nothing of counting, progress or files left
// alone.
class QuietSink final : public JobSink {};

FindResult findIn(const TempTree& tree, const std::vector<std::string>& items) {
    QuietSink sink;
    // The root is both the shown directory and the opened location, and nothing is excluded.
    return runFind({tree.root(), tree.root(), items}, sink);
}

// The same drop table in each encoding and with each line end: a look finds the same lines, numbered as the
// file numbers them, each as it stands (its own blanks), and never writes.
TEST(RunFind, FindsTheSameLinesInEveryEncodingAndLineEnd) {
    struct Case {
        const char* name;
        std::string (*encode)(std::u16string_view);
    };
    // GBK goes through UTF-8 first, as gbk() is given UTF-8 here. The UTF-16 case is little-endian
    // behind its FF FE mark, and the marked UTF-8 case puts EF BB BF first.
    const Case encodings[] = {
        {"GBK", [](std::u16string_view text) { return gbk(utf8Of(text)); }},
        {"UTF-8", [](std::u16string_view text) { return utf8Of(text); }},
        {"UTF-8 with a mark", [](std::u16string_view text) { return "\xEF\xBB\xBF" + utf8Of(text); }},
        {"UTF-16", [](std::u16string_view text) { return "\xFF\xFE" + utf16le(text); }},
    };
    const std::pair<const char*, std::u16string> ends[] = {{"CR LF", u"\r\n"}, {"LF", u"\n"}, {"no final end", u""}};
    for (const Case& encoding : encodings) {
        for (const auto& [endName, end] : ends) {
            SCOPED_TRACE(std::string(encoding.name) + ", " + endName);
            // Without a final end the lines still need breaks, so CR LF separates them and only
            // the last is left off.
            const std::u16string eol = end.empty() ? u"\r\n" : end;
            const std::u16string text = u"1/100  祝福油\t1" + eol + u";1/10 祝福油" + eol + u"1/50 苹果" + eol +
                                        u"#CHILD 祝福油" + eol + u"1/5 祝福油油" + eol + u" 1/2 祝福油" + end;
            TempTree tree;
            const std::string bytes = encoding.encode(text);
            tree.write("鸡.txt", bytes);
            // 金币 is in no line, yet it keeps its place in items with no lines, and it is the one
            // itemsFoundNowhere gives.
            const FindResult result = findIn(tree, {gbk("祝福油"), gbk("金币")});
            ASSERT_TRUE(result.ran);
            ASSERT_EQ(result.items.size(), 2u);
            EXPECT_EQ(shown(result.items[0]),
                      (std::vector<std::string>{gbk("鸡:1 1/100|1/100  祝福油\t1"), gbk("鸡:6 1/2| 1/2 祝福油")}));
            EXPECT_TRUE(result.items[1].lines.empty());
            EXPECT_EQ(itemsFoundNowhere(result), std::vector<std::string>{gbk("金币")});
            EXPECT_TRUE(result.leftAlone.empty());
            // The file's bytes are unchanged, so the look wrote nothing.
            EXPECT_EQ(tree.read("鸡.txt"), bytes);
        }
    }
}

// The walk of a run: every folder, paths as shown, grouped by item in input order and then in walk order; what
// cannot be read whole is named with its reason and what is no drop table is named apart, nothing written.
TEST(RunFind, WalksTheTreeAsARunDoes) {
    TempTree tree;
    tree.write("a/鸡.txt", gbk("1/100 祝福油\r\n1/50 金币\r\n"));
    tree.write("a/b/蛇.TXT", gbk("1/10 金币 5\r\n1/1 祝福油\r\n"));
    // No line of it is a drop line, so it is named in notDropTables.
    tree.write("npc.txt", gbk("checkitem 祝福油 1\r\n"));
    // The 00 byte keeps the file from being read whole, so it is left alone with holdsNul.
    tree.write("zero.txt", gbk("1/1 祝福油") + std::string(1, '\0'));
    // Without a .txt ending it is not looked at and shows up nowhere.
    tree.write("notes.doc", gbk("1/1 祝福油\r\n"));
    // A folder named Boss.txt is walked as a folder, so 狼.txt is found.
    tree.write("Boss.txt/狼.txt", gbk("1/3 金币\r\n"));
#ifndef _WIN32
    // Both links are left alone with the reason link and never followed, so 鸡.txt is not found a
    // second time through them.
    ASSERT_EQ(::symlink(tree.path("a/鸡.txt").c_str(), tree.path("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("a").c_str(), tree.path("linked").c_str()), 0);
#endif
    QuietSink sink;
    const std::string root = tree.root();
    const FindResult result = runFind({root, root, {gbk("金币"), gbk("祝福油")}}, sink);
    ASSERT_TRUE(result.ran);
    std::vector<std::string> paths;
    for (const FoundItem& item : result.items)
        for (const FoundLine& line : item.lines)
            paths.push_back(line.path.substr(root.size()) + ":" + std::to_string(line.number));
    // Walk order may differ between systems, so the paths are sorted only within each item's
    // group. The groups stay in input order.
    std::sort(paths.begin(), paths.begin() + static_cast<long>(result.items[0].lines.size()));
    std::sort(paths.begin() + static_cast<long>(result.items[0].lines.size()), paths.end());
    std::vector<std::string> wantedPaths;
    for (const char* path : {"/Boss.txt/狼.txt:1", "/a/b/蛇.TXT:1", "/a/鸡.txt:2", "/a/b/蛇.TXT:2", "/a/鸡.txt:1"})
        wantedPaths.push_back(shownBelow(gbk(path)));
    EXPECT_EQ(paths, wantedPaths);
    EXPECT_EQ(result.items[0].item, gbk("金币"));
    EXPECT_EQ(result.notDropTables, std::vector<std::string>{root + shownBelow("/npc.txt")});
    std::vector<std::string> leftAlone;
    for (const LeftAlone& file : result.leftAlone)
        leftAlone.push_back(file.path.substr(root.size()) + " " + std::to_string(static_cast<int>(file.reason)));
    std::sort(leftAlone.begin(), leftAlone.end());
    std::vector<std::string> wanted{shownBelow("/zero.txt") + " " +
                                    std::to_string(static_cast<int>(LeftAloneReason::holdsNul))};
#ifndef _WIN32
    const std::string link = " " + std::to_string(static_cast<int>(LeftAloneReason::link));
    // "/link…" sorts before "/zero…", so the link entries go in front.
    wanted.insert(wanted.begin(), {"/link.txt" + link, "/linked" + link});
#endif
    EXPECT_EQ(leftAlone, wanted);
    // No stop was asked, so every counted drop file was looked at.
    EXPECT_EQ(result.fileDone, result.fileTotal);
    EXPECT_EQ(tree.read("a/鸡.txt"), gbk("1/100 祝福油\r\n1/50 金币\r\n"));
}

TEST(RunFind, AStopReadsNoMoreFilesAndAMissingTreeDoesNotRun) {
    TempTree tree;
    tree.write("a.txt", gbk("1/1 祝福油\r\n"));
    std::stop_source stop;
    // The stop is asked before the look starts, so a.txt is never read and its matching line is
    // not found.
    stop.request_stop();
    QuietSink sink;
    const FindResult stopped = runFind({tree.root(), tree.root(), {gbk("祝福油")}}, sink, stop.get_token());
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.items[0].lines.empty());
    // A folder that does not exist fails the input checks: ran stays false and problem says why.
    const FindResult missing = runFind({tree.path("gone"), tree.path("gone"), {gbk("祝福油")}}, sink);
    EXPECT_FALSE(missing.ran);
    EXPECT_FALSE(missing.problem.message.empty());
}

TEST(MakeFindRequest, ChecksAsAClean) {
    TempTree tree;
    // Items are split on '|' and blanks, then each is kept once: "祝福油|金币 祝福油" gives {祝福油, 金币}.
    const auto request = makeFindRequest({tree.root(), gbk("祝福油|金币 祝福油")}, {});
    ASSERT_TRUE(std::holds_alternative<FindRequest>(request));
    EXPECT_EQ(std::get<FindRequest>(request).items, (std::vector<std::string>{gbk("祝福油"), gbk("金币")}));
    EXPECT_TRUE(std::holds_alternative<InputProblem>(makeFindRequest({"", gbk("祝福油")}, {})));
    // Only a separator and blanks leave no item, which gets the look's own message.
    const auto empty = makeFindRequest({tree.root(), " | "}, {});
    ASSERT_TRUE(std::holds_alternative<InputProblem>(empty));
    EXPECT_EQ(std::get<InputProblem>(empty).message, gbk("没有要查找的物品。"));
}

}  // namespace
