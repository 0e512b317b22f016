/*
 * Checks the item box's completion. lastItemPiece and withLastPiece are checked on each kind of
 * separator, and completionEntries on its list texts. TreeItemGatherer is driven from the test
 * thread and reports back through its ready callback. The gatherer tests wait on a condition
 * variable with a 30-second deadline, so a gather that never calls back fails the test instead of
 * hanging it.
 */
#include "app/core/item_completion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/gbk.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/temp_tree.h"

namespace {

TEST(ItemCompletion, CompletesThePieceAfterTheLastSeparator) {
    const struct {
        const char* name;
        std::u16string typed;
        std::u16string piece;
        std::u16string completed;  // with 超级祝福油 chosen
    } cases[] = {
        {"the only piece", u"超级", u"超级", u"超级祝福油"},
        {"after a bar", u"祝福油|超级", u"超级", u"祝福油|超级祝福油"},
        {"after a full-width bar and its blanks", u"祝福油｜　超", u"超", u"祝福油｜　超级祝福油"},
        {"after a line break of a pasted column", u"祝福油\r\n超", u"超", u"祝福油\r\n超级祝福油"},
        {"after a space", u"祝福油 超", u"超", u"祝福油 超级祝福油"},
        {"nothing after the separator", u"祝福油|", u"", u"祝福油|超级祝福油"},
        {"an empty box", u"", u"", u"超级祝福油"},
    };
    // Each case checks the piece found and the box after 超级祝福油 is chosen. An empty box or a
    // trailing separator gives an empty piece, so the choice is simply appended; full-width spaces
    // after a separator stay in front of it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastItemPiece(c.typed).text, c.piece);
        EXPECT_EQ(withLastPiece(c.typed, u"超级祝福油"), c.completed);
    }
    // A line count of 0 marks a name taken only from the item table, shown as （物品库） instead of a
    // number of lines.
    const auto entries = completionEntries({{gbk("祝福油"), 12}, {gbk("屠龙"), 0}});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"祝福油");
    EXPECT_EQ(entries[0].shown, u"祝福油（12 行）");
    EXPECT_EQ(entries[1].shown, u"屠龙（物品库）");
}

// Gathering runs off the caller's thread and says when it is done; the latest gather is the one taken.
TEST(ItemCompletion, GathersTheTreesItemsInTheBackground) {
    TempTree tree;
    tree.write("a/x.txt", gbk("1/1 祝福油\r\n1/2 金币\r\n"));
    tree.write("b/y.txt", gbk("1/1 苹果\r\n"));
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    TreeItemGatherer gatherer([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_all();
    });
    EXPECT_FALSE(gatherer.take().has_value());
    // The first gather names a relative to programDir. The second names b by its full path with an
    // empty programDir, and replaces the first whether or not the first has finished.
    gatherer.gather(u"a", std::filesystem::u8path(tree.root()));
    gatherer.gather(std::filesystem::u8path(tree.path("b")).u16string(), {});
    // The earlier gather may have woken the caller before the later one started: wait for items to take.
    std::optional<std::vector<TreeItem>> items;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Wakes are counted and cleared until take() gives items. The first gather may have called
    // ready before the second started, and the second's start then cleared what it left, so one
    // wake alone can be followed by an empty take.
    while (!items && std::chrono::steady_clock::now() < deadline) {
        std::unique_lock lock(mutex);
        woken.wait_until(lock, deadline, [&] { return wakes > 0; });
        wakes = 0;
        lock.unlock();
        items = gatherer.take();
    }
    ASSERT_TRUE(items.has_value());
    // b has a single line, naming 苹果, so exactly one item shows the items are b's and not a's two.
    ASSERT_EQ(items->size(), 1u) << "the later gather replaces the earlier";
    EXPECT_EQ((*items)[0].name, gbk("苹果"));
    // take() hands its items over once; a second call gives nothing.
    EXPECT_FALSE(gatherer.take().has_value());
    // A directory that does not exist offers nothing.
    gatherer.gather(u"/nonexistent/velmora", {});
}

// The server's item table found above the tree adds the names no drop line names, after the tree's own.
TEST(ItemCompletion, AddsTheNamesOfTheServersItemTable) {
    TempTree tree;
    tree.write("Mir200/Envir/MonItems/a.txt", gbk("1/1 祝福油\r\n"));
    ParadoxTableShape shape;
    shape.names = {gbk("屠龙"), gbk("祝福油"), gbk("金币")};
    // The table is placed under Mud2/DB beside Mir200, above the drop files, where the test
    // expects findItemTable to find it from the tree.
    tree.write("Mud2/DB/StdItems.DB", paradoxTable(shape));
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;
    TreeItemGatherer gatherer([&] {
        std::lock_guard lock(mutex);
        done = true;
        woken.notify_all();
    });
    gatherer.gather(std::filesystem::u8path(tree.path("Mir200/Envir/MonItems")).u16string(), {});
    std::unique_lock lock(mutex);
    ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
    lock.unlock();
    const auto items = gatherer.take();
    ASSERT_TRUE(items.has_value());
    std::vector<std::string> names;
    for (const TreeItem& item : *items)
        names.push_back(item.name + " " + std::to_string(item.lines));
    // 祝福油 comes first with its 1 line from the tree, and is not repeated from the table; 屠龙 and 金币
    // follow in the table's order with 0 lines.
    EXPECT_EQ(names, (std::vector<std::string>{gbk("祝福油 1"), gbk("屠龙 0"), gbk("金币 0")}));
}

}  // namespace
