#include "clean/item_table.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "clean/edit_request.h"
#include "clean/request.h"
#include "clean/run_clean.h"
#include "clean/summary.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "testsupport/gbk.h"
#include "testsupport/job_run.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/temp_tree.h"

namespace {

namespace fs = std::filesystem;

class QuietSink final : public JobSink {};

std::string tableOf(std::vector<std::string> names) {
    ParadoxTableShape shape;
    shape.names = std::move(names);
    return paradoxTable(shape);
}

// A server's folders as the packs ship them: the drop tables three below the root that holds Mud2/.
constexpr const char* kMonItems = "server/Mir200/Envir/MonItems";

struct FindCase {
    const char* name;
    std::vector<const char*> tables;  // written, each a small table
    std::vector<const char*> folders;
    const char* chosen;
    const char* want;  // "" for none
};

TEST(ItemTable, IsFoundAboveTheChosenDirectory) {
    const FindCase cases[] = {
        {"Mud2/DB beside Mir200", {"server/Mud2/DB/StdItems.DB"}, {}, kMonItems, "server/Mud2/DB/StdItems.DB"},
        {"names copied from Windows in another case",
         {"server/mud2/db/STDITEMS.db"},
         {},
         kMonItems,
         "server/mud2/db/STDITEMS.db"},
        {"DBServer beside Mir200", {"server/DBServer/StdItems.DB"}, {}, kMonItems, "server/DBServer/StdItems.DB"},
        {"DB in the chosen directory's parent",
         {"server/Mir200/Envir/DB/StdItems.DB"},
         {},
         kMonItems,
         "server/Mir200/Envir/DB/StdItems.DB"},
        {"the nearest of two",
         {"server/Mud2/DB/StdItems.DB", "server/Mir200/StdItems.DB"},
         {},
         kMonItems,
         "server/Mir200/StdItems.DB"},
        {"Mud2/DB before DB in one folder",
         {"server/DB/StdItems.DB", "server/Mud2/DB/StdItems.DB"},
         {},
         kMonItems,
         "server/Mud2/DB/StdItems.DB"},
        {"five folders up is the farthest", {"StdItems.DB"}, {"a/b/c/d/e"}, "a/b/c/d/e", "StdItems.DB"},
        {"six folders up is too far", {"StdItems.DB"}, {"a/b/c/d/e/f"}, "a/b/c/d/e/f", ""},
        {"a folder named StdItems.DB is no table", {}, {"server/Mud2/DB/StdItems.DB", kMonItems}, kMonItems, ""},
        {"none", {}, {kMonItems}, kMonItems, ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempTree tree;
        for (const char* table : c.tables)
            tree.write(table, tableOf({gbk("金币")}));
        for (const char* folder : c.folders)
            tree.mkdir(folder);
        tree.mkdir(c.chosen);
        const std::string found = findItemTable(utf8ToGbk(tree.path(c.chosen), '?'));
        if (std::string(c.want).empty()) {
            EXPECT_EQ(found, "");
        } else {
            ASSERT_NE(found, "");
            EXPECT_TRUE(fs::equivalent(fs::u8path(gbkToUtf8(found)), fs::u8path(tree.path(c.want)))) << found;
            // Found as the folder lists it, not as searched for.
            const std::string want = c.want;
            EXPECT_TRUE(gbkToUtf8(found).ends_with(want.substr(want.rfind('/') + 1))) << found;
        }
    }
}

#ifndef _WIN32
// A table found above the tree is used only where no other account could have put it: it and every folder from
// the tree to it must be the user's or root's and writable by nobody else (a sticky folder too, since another
// account may add its own entry there). Otherwise it is passed over, a farther one may serve, and the result says
// which one was not used and why.
TEST(ItemTable, OneAnotherAccountCouldHavePutThereIsNotUsed) {
    const struct {
        const char* name;
        const char* untrusted;     // made writable by others (a folder sticky), or "" for none
        bool givenAway;            // and given to another account (needs root)
        const char* want;          // the table used, "" for none
        const char* refusedNames;  // what the refusal names, "" for no refusal
    } cases[] = {
        {"all the user's", "", false, "server/Mud2/DB/StdItems.DB", ""},
        {"the table writable by others", "server/Mud2/DB/StdItems.DB", false, "", "server/Mud2/DB/StdItems.DB"},
        {"a folder on its way writable by others", "server/Mud2", false, "", "server/Mud2"},
        {"the folder where the search met it, sticky", "server", false, "", "server"},
        {"a folder between the tree and it", "server/Mir200", false, "", "server/Mir200"},
        {"planted by another account", "server/Mir200/DB", true, "server/Mud2/DB/StdItems.DB",
         "server/Mir200/DB/StdItems.DB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.givenAway && ::geteuid() != 0) continue;
        const TempTree tree;
        tree.write("server/Mud2/DB/StdItems.DB", tableOf({gbk("金币")}));
        tree.mkdir(kMonItems);
        if (c.givenAway) tree.write("server/Mir200/DB/StdItems.DB", tableOf({gbk("假的")}));
        // Whatever the umask gave them: the user's alone, then the one under test opened up.
        for (const char* folder :
             {"", "server", "server/Mir200", "server/Mir200/Envir", "server/Mud2", "server/Mud2/DB"})
            ::chmod(tree.path(folder).c_str(), 0755);
        ::chmod(tree.path("server/Mud2/DB/StdItems.DB").c_str(), 0644);
        if (*c.untrusted) {
            const bool folder = fs::is_directory(tree.path(c.untrusted));
            ::chmod(tree.path(c.untrusted).c_str(), folder ? 01777 : 0666);
            if (c.givenAway) {
                ASSERT_EQ(::chown(tree.path(c.untrusted).c_str(), 65534, 65534), 0);
                ASSERT_EQ(::chown(tree.path(std::string(c.untrusted) + "/StdItems.DB").c_str(), 65534, 65534), 0);
                ::chmod(tree.path(c.untrusted).c_str(), 0755);
            }
        }
        std::string refused;
        const std::string found = findItemTable(utf8ToGbk(tree.path(kMonItems), '?'), &refused);
        if (*c.want) {
            EXPECT_TRUE(fs::equivalent(fs::u8path(gbkToUtf8(found)), fs::u8path(tree.path(c.want)))) << found;
        } else {
            EXPECT_EQ(found, "");
        }
        if (*c.refusedNames) {
            EXPECT_NE(gbkToUtf8(refused).find(fs::path(tree.path(c.refusedNames)).lexically_normal().string() + "）"),
                      std::string::npos)
                << gbkToUtf8(refused);
        } else {
            EXPECT_EQ(refused, "");
        }
    }
}
#endif

TEST(ItemTable, GivesItsNamesOrWhyNot) {
    const TempTree tree;
    tree.write("good.DB", tableOf({gbk("金币"), gbk("祝福油")}));
    std::string cut = tableOf({gbk("金币")});
    cut.resize(100);
    tree.write("cut.DB", cut);
    std::string dropLines;
    for (int i = 0; i < 10; ++i)
        dropLines += gbk("1/100 祝福油\r\n");
    tree.write("text.DB", dropLines);
    tree.mkdir("folder.DB");
    const auto problem = [&](const char* name, const char* reason) {
        return "物品库无法读取：" + tree.path(name) + "（" + reason + "）";
    };
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> names;
        std::string problem;
    };
    const Case cases[] = {
        {"a table", "good.DB", {gbk("金币"), gbk("祝福油")}, ""},
        {"cut short", "cut.DB", {}, problem("cut.DB", "文件不完整")},
        {"a drop table is no items table", "text.DB", {}, problem("text.DB", "文件头无效")},
        {"missing", "none.DB", {}, problem("none.DB", "无法读取")},
        {"a folder", "folder.DB", {}, problem("folder.DB", "无法读取")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = loadItemTable(utf8ToGbk(tree.path(c.file), '?'));
        if (c.problem.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(loaded));
            EXPECT_EQ(std::get<std::vector<std::string>>(loaded), c.names);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
            EXPECT_EQ(gbkToUtf8(std::get<std::string>(loaded)), c.problem);
        }
    }
}

TEST(ItemTable, AFifoIsNeverWaitedOn) {
    const TempTree tree;
    if (!tree.makeFifo("StdItems.DB")) GTEST_SKIP() << "no FIFO on this system";
    const auto loaded = loadItemTable(utf8ToGbk(tree.path("StdItems.DB"), '?'));
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    EXPECT_EQ(gbkToUtf8(std::get<std::string>(loaded)), "物品库无法读取：" + tree.path("StdItems.DB") + "（无法读取）");
    // Found, it is passed over: a table must be a regular file.
    EXPECT_EQ(findItemTable(utf8ToGbk(tree.root(), '?')), "");
}

// A server with its items table, and a drop table whose group loses its only line to 祝福油.
class ItemTableRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("server/Mud2/DB/StdItems.DB", tableOf({gbk("金币"), gbk("祝福油"), gbk("木剑")}));
        tree.write(std::string(kMonItems) + "/a.txt",
                   gbk("#CHILD 1 随机\r\n(\r\n1/100 祝福油\r\n)\r\n1/5 金币\r\n#CHILD 2\r\n(\r\n1/9 金币\r\n)\r\n"));
        tree.write(std::string(kMonItems) + "/b.txt", gbk("1/5 金币\r\n"));
    }
    std::string monItems() const { return utf8ToGbk(tree.path(kMonItems), '?'); }
    // Whether `found` (GBK) is the server's table: found paths join their names with the system's separator.
    bool isTheTable(const std::string& found) const {
        return !found.empty() &&
               fs::equivalent(fs::u8path(gbkToUtf8(found)), fs::u8path(tree.path("server/Mud2/DB/StdItems.DB")));
    }

    TempTree tree;
};

TEST_F(ItemTableRunTest, NamesTheItemsNeitherTheTreeNorTheTableKnowsAndTheGroupsLeftEmpty) {
    // The preview first, which changes nothing, then the run.
    for (const bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "preview" : "run");
        // 祝福油 is in the tree, 木剑 in the table, 祝福由 in neither.
        const TypedRun run = runTyped(monItems(), gbk("祝福油|祝福由|木剑"), {.dryRun = dry});
        ASSERT_EQ(run.problem, "");
        const JobResult& result = run.result;
        EXPECT_TRUE(isTheTable(result.itemTable)) << result.itemTable;
        EXPECT_EQ(result.itemTableProblem, "");
        EXPECT_EQ(result.itemsNotInItemTable, std::vector<std::string>{gbk("祝福由")});
        ASSERT_EQ(result.emptiedGroups.size(), 1u);
        EXPECT_EQ(result.emptiedGroups[0].path, monItems() + kPathSeparator + "a.txt");
        EXPECT_EQ(result.emptiedGroups[0].line, 1);
        const std::string message = gbkToUtf8(finalMessage(result));
        EXPECT_NE(message.find("\n物品库：" + gbkToUtf8(result.itemTable) + "（3 个物品）\n"), std::string::npos)
            << message;
        EXPECT_NE(message.find("\n不在物品库中的物品：祝福由\n"), std::string::npos) << message;
        EXPECT_NE(message.find(dry ? "\n有 1 个 #CHILD 组将被清空，可删除或补充：\n"
                                   : "\n有 1 个 #CHILD 组已清空，可删除或补充：\n"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("\n" + tree.path(kMonItems) + kPathSeparator + "a.txt（第 1 行）"), std::string::npos)
            << message;
    }
}

// A rename or an added drop that brings in a name the items table lacks makes drop lines the server skips: the
// preview and the run say so, whatever else they did.
TEST_F(ItemTableRunTest, AnEditThatBringsInAnItemTheTableLacksSaysSo) {
    struct Case {
        const char* name;
        TypedEdit typed;
        std::string unknown;  // the item named as not in the table (UTF-8), "" for none
    };
    const Case cases[] = {
        {"a rename to a known item", {EditKind::rename, monItems(), gbk("祝福油"), gbk("木剑")}, ""},
        {"a rename to a misspelt item", {EditKind::rename, monItems(), gbk("祝福油"), gbk("祝福由")}, "祝福由"},
        {"an added known item", {EditKind::add, monItems(), "", gbk("1/10 木剑")}, ""},
        {"an added unknown item", {EditKind::add, monItems(), "", gbk("1/10 祝福由 1")}, "祝福由"},
        {"a rate brings in nothing", {EditKind::rate, monItems(), gbk("金币"), "x10"}, ""},
    };
    for (const auto& c : cases) {
        for (const bool dry : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dry ? ", preview" : ", run"));
            SetUp();  // the tree as it was before the last case's run
            auto made = makeEditRequest(c.typed, {}, {.dryRun = dry});
            ASSERT_TRUE(std::holds_alternative<CleanRequest>(made));
            QuietSink quiet;
            const JobResult result = runClean(std::get<CleanRequest>(made), quiet);
            ASSERT_TRUE(result.ran);
            EXPECT_FALSE(result.cleaned.empty());
            EXPECT_EQ(gbkToUtf8(result.newItemNotInItemTable), c.unknown);
            const std::string message = gbkToUtf8(finalMessage(result)) + "\n";
            EXPECT_EQ(message.find("\n不在物品库中的物品："), std::string::npos) << message;
            EXPECT_EQ(message.find("\n新物品不在物品库中：" + c.unknown + "\n") != std::string::npos,
                      !c.unknown.empty())
                << message;
        }
    }
}

TEST_F(ItemTableRunTest, ADamagedTableFoundIsAWarningAndNoTableIsNotMentioned) {
    std::string damaged = tableOf({gbk("金币")});
    putParadoxU16(damaged, kParadoxFirstBlockAt, 9);
    tree.write("server/Mud2/DB/StdItems.DB", damaged);
    TypedRun run = runTyped(monItems(), gbk("祝福由"));
    ASSERT_EQ(run.problem, "");
    EXPECT_TRUE(run.result.ran);
    EXPECT_EQ(run.result.itemsNotInItemTable, std::vector<std::string>{});
    EXPECT_TRUE(isTheTable(run.result.itemTable)) << run.result.itemTable;
    const std::string warning = "物品库无法读取：" + gbkToUtf8(run.result.itemTable) + "（数据块链无效）";
    EXPECT_EQ(gbkToUtf8(run.result.itemTableProblem), warning);
    EXPECT_NE(gbkToUtf8(finalMessage(run.result)).find("\n" + warning), std::string::npos);

    fs::remove(fs::u8path(tree.path("server/Mud2/DB/StdItems.DB")));
    run = runTyped(monItems(), gbk("祝福由"));
    EXPECT_EQ(run.result.itemTable, "");
    EXPECT_EQ(gbkToUtf8(finalMessage(run.result)).find("物品库"), std::string::npos);
}

TEST_F(ItemTableRunTest, ATableNamedMustReadWhole) {
    tree.write("other.DB", tableOf({gbk("祝福由")}));
    tree.write("cut.DB", "PK");
    struct Case {
        const char* name;
        std::string named;
        std::string problem;  // UTF-8, "" when it runs
        std::string used;     // "" for the one found
    };
    const Case cases[] = {
        {"a table named wins over the one found", utf8ToGbk(tree.path("other.DB"), '?'), "",
         utf8ToGbk(tree.path("other.DB"), '?')},
        {"a damaged one stops the job", utf8ToGbk(tree.path("cut.DB"), '?'),
         "物品库无法读取：" + tree.path("cut.DB") + "（文件不完整）", ""},
        {"a missing one stops the job", utf8ToGbk(tree.path("none.DB"), '?'),
         "物品库无法读取：" + tree.path("none.DB") + "（无法读取）", ""},
        {"none named: the one found", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = makeCleanRequest({monItems(), gbk("祝福由"), c.named}, {}, {});
        if (!c.problem.empty()) {
            ASSERT_TRUE(std::holds_alternative<InputProblem>(request));
            EXPECT_EQ(gbkToUtf8(std::get<InputProblem>(request).message), c.problem);
        } else {
            ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
            const std::string& used = std::get<CleanRequest>(request).itemTable;
            if (c.used.empty()) {
                EXPECT_TRUE(isTheTable(used)) << used;
            } else {
                EXPECT_EQ(used, c.used);
            }
        }
    }
}

}  // namespace
