/*
 * Checks jsonReport against whole expected lines: an edit, an empty result, a removal with several
 * lists filled, and an unreadable item table. The escaping of names is checked through a
 * left-alone path. resultWith builds a result that ran, with its items, per-item counts and
 * left-alone files; each case then sets only the fields it needs. Comparing the full string pins
 * the key order, the compact spacing and the trailing line end at once.
 */
#include "cli/json_report.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/gbk.h"

namespace {

// Items and their counts are given as pairs by position, as jsonReport reads them.
JobResult resultWith(std::vector<std::string> items, std::vector<int> perItem, std::vector<LeftAlone> leftAlone) {
    JobResult result;
    result.ran = true;
    result.items = std::move(items);
    result.linesRemovedPerItem = std::move(perItem);
    result.leftAlone = std::move(leftAlone);
    return result;
}

TEST(JsonReport, WritesOneLineWithTheKeysInOrder) {
    // Counts 2, 0 and 1: 金条's 0 makes it the only item without a match.
    JobResult matched = resultWith({gbk("祝福油"), gbk("金条"), gbk("苹果")}, {2, 0, 1}, {});
    matched.dryRun = true;
    matched.fileDone = 4;
    // Two cleaned files with no lines still give filesWithLinesRemoved 2.
    matched.cleaned = {{gbk("a.txt"), {}}, {gbk("b.txt"), {}}};
    matched.filesOnlyReformatted = 1;
    matched.recordFolder = gbk("/state/runs/记录");
    matched.keepFormat = true;
    matched.notDropTables = {gbk("说明.txt"), gbk("sub/readme.txt")};
    matched.itemTable = gbk("/srv/Mud2/DB/StdItems.DB");
    matched.itemsNotInItemTable = {gbk("金条")};
    matched.emptiedGroups = {{gbk("a.txt"), 3}, {gbk("b.txt"), 1}};
    JobResult damagedTable = resultWith({}, {}, {});
    // An ASCII path needs no GBK conversion.
    damagedTable.itemTable = "/t.DB";
    damagedTable.itemTableProblem = gbk("物品库无法读取：/t.DB（文件不完整）");
    JobResult renamed = resultWith({gbk("祝福油")}, {2}, {});
    renamed.keepFormat = true;
    renamed.fileDone = 2;
    // With an edit set, the cleaned lines appear under changes, and operation becomes "rename".
    renamed.edit = DropEdit{.kind = EditKind::rename, .newItem = gbk("新祝福油")};
    renamed.cleaned = {{gbk("a.txt"), {{3, 0, gbk("1/100 祝福油"), gbk("1/100 新祝福油")}}},
                       {gbk("b.txt"), {{1, 0, gbk("1/5 祝福油 2"), gbk("1/5 新祝福油 2")}}}};
    // The same path may appear both among the cleaned files and under alreadyDropping.
    renamed.alreadyDropping = {gbk("b.txt")};
    renamed.itemTable = gbk("/srv/Mud2/DB/StdItems.DB");
    renamed.newItemNotInItemTable = gbk("新祝福油");
    const struct {
        const char* name;
        JobResult result;
        std::string json;
    } cases[] = {
        {"an edit lists each line as it was and as it became", renamed,
         "{\"dryRun\":false,\"keepFormat\":true,\"stopped\":false,\"filesChecked\":2,"
         "\"filesWithLinesRemoved\":2,\"linesRemoved\":2,\"filesOnlyReformatted\":0,\"runFolder\":\"\","
         "\"leftAlone\":[],\"notDropTables\":[],\"linesRemovedPerItem\":{\"祝福油\":2},\"itemsWithoutMatch\":[],"
         "\"itemTable\":\"/srv/Mud2/DB/StdItems.DB\",\"itemTableProblem\":\"\",\"itemsNotInItemTable\":[],\"suggestions\":{},"
         "\"emptiedGroups\":[],\"operation\":\"rename\",\"changes\":[{\"path\":\"a.txt\",\"line\":3,"
         "\"item\":\"祝福油\","
         "\"before\":\"1/100 祝福油\",\"after\":\"1/100 新祝福油\"},{\"path\":\"b.txt\",\"line\":1,"
         "\"item\":\"祝福油\",\"before\":\"1/5 祝福油 2\",\"after\":\"1/5 新祝福油 2\"}],"
         "\"alreadyDropping\":[\"b.txt\"],\"newItemNotInItemTable\":\"新祝福油\",\"unchangeable\":[],\"excluded\":[],"
         "\"warnings\":[]}\n"},
        {"nothing found: empty lists and an empty object, never null", resultWith({}, {}, {}),
         "{\"dryRun\":false,\"keepFormat\":false,\"stopped\":false,\"filesChecked\":0,"
         "\"filesWithLinesRemoved\":0,\"linesRemoved\":0,\"filesOnlyReformatted\":0,\"runFolder\":\"\","
         "\"leftAlone\":[],\"notDropTables\":[],\"linesRemovedPerItem\":{},\"itemsWithoutMatch\":[],"
         "\"itemTable\":\"\",\"itemTableProblem\":\"\",\"itemsNotInItemTable\":[],\"suggestions\":{},\"emptiedGroups\":[],"
         "\"operation\":\"remove\",\"changes\":[],\"alreadyDropping\":[],\"newItemNotInItemTable\":\"\","
         "\"unchangeable\":[],\"excluded\":[],\"warnings\":[]}\n"},
        {"items keep their input order, not sorted", matched,
         "{\"dryRun\":true,\"keepFormat\":true,\"stopped\":false,\"filesChecked\":4,\"filesWithLinesRemoved\":2,"
         "\"linesRemoved\":3,\"filesOnlyReformatted\":1,\"runFolder\":\"/state/runs/记录\",\"leftAlone\":[],"
         "\"notDropTables\":[\"说明.txt\",\"sub/"
         "readme.txt\"],\"linesRemovedPerItem\":{\"祝福油\":2,\"金条\":0,\"苹果\":1},\"itemsWithoutMatch\":[\"金条\"],"
         "\"itemTable\":\"/srv/Mud2/DB/StdItems.DB\",\"itemTableProblem\":\"\",\"itemsNotInItemTable\":[\"金条\"],\"suggestions\":{},"
         "\"emptiedGroups\":[{\"path\":\"a.txt\",\"line\":3},{\"path\":\"b.txt\",\"line\":1}],"
         "\"operation\":\"remove\",\"changes\":[],\"alreadyDropping\":[],\"newItemNotInItemTable\":\"\","
         "\"unchangeable\":[],\"excluded\":[],\"warnings\":[]}\n"},
        {"a table that could not be read", damagedTable,
         "{\"dryRun\":false,\"keepFormat\":false,\"stopped\":false,\"filesChecked\":0,"
         "\"filesWithLinesRemoved\":0,\"linesRemoved\":0,\"filesOnlyReformatted\":0,\"runFolder\":\"\","
         "\"leftAlone\":[],\"notDropTables\":[],\"linesRemovedPerItem\":{},\"itemsWithoutMatch\":[],"
         "\"itemTable\":\"/t.DB\",\"itemTableProblem\":\"物品库无法读取：/"
         "t.DB（文件不完整）\",\"itemsNotInItemTable\":[],\"suggestions\":{},"
         "\"emptiedGroups\":[],"
         "\"operation\":\"remove\",\"changes\":[],\"alreadyDropping\":[],\"newItemNotInItemTable\":\"\","
         "\"unchangeable\":[],\"excluded\":[],\"warnings\":[]}\n"},
    };
    // SCOPED_TRACE names the case in a failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonReport(c.result), c.json);
    }
}

// A name is bytes: quotes, backslashes and control characters are escaped so that the line stays one JSON
// value, and a byte that starts no GBK character becomes U+FFFD instead of making the text invalid UTF-8.
TEST(JsonReport, EscapesNamesAndReplacesWhatIsNotGbk) {
    const struct {
        const char* name;
        std::string path;
        std::string json;
    } cases[] = {
        {"quote and backslash", "C:\\dir\\\"a\".txt", "C:\\\\dir\\\\\\\"a\\\".txt"},
        {"line break, tab and escape", "a\nb\tc\x1b[2K.txt", "a\\nb\\tc\\u001b[2K.txt"},
        {"a byte GBK has no character for", "a\xFF.txt", "a\uFFFD.txt"},
        {"DEL stays as it is", "a\x7F.txt", "a\x7F.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The readOnly reason prints as "文件只读": the JSON report keeps its reasons in Chinese.
        const std::string json = jsonReport(resultWith({}, {}, {{c.path, LeftAloneReason::readOnly, ""}}));
        EXPECT_NE(json.find("\"leftAlone\":[{\"path\":\"" + c.json + "\",\"reason\":\"文件只读\"}]"), std::string::npos)
            << json;
    }
}

}  // namespace
