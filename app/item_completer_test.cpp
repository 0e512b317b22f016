#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include "app/window_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

using ItemCompleterTest = WindowTest;

// Choosing a tree gathers the items its drop lines name; typing the next item offers those that hold what was
// typed, each with its count, and choosing one completes only the piece after the last separator.
TEST_F(ItemCompleterTest, OffersTheTreesItemsForThePieceBeingTyped) {
    TempTree tree;
    tree.write("a.txt", gbk("1/1 超级祝福油\r\n1/2 祝福油\r\n1/3 金币\r\n;1/1 祝福之水\r\n"));
    tree.write("b.txt", gbk("1/9 祝福油\r\n"));
    QLineEdit* directory = editBox("编辑框1");
    QLineEdit* items = editBox("编辑框2");
    directory->setText(QString::fromStdString(tree.root()));
    auto* completer = window.findChild<QCompleter*>();
    ASSERT_NE(completer, nullptr);
    // The directory box settles, the tree is read in the background, and the items arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->model()->rowCount() == 3; }, 10000));
    EXPECT_EQ(completer->model()->index(0, 0).data().toString(), QStringLiteral("祝福油（2 行）"));

    typeInto(items, QStringLiteral("金币|祝福"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
    EXPECT_EQ(completer->completionCount(), 2) << "超级祝福油 and 祝福油, not the comment's 祝福之水";
    Q_EMIT completer->activated(QStringLiteral("超级祝福油"));
    EXPECT_EQ(items->text(), QStringLiteral("金币|超级祝福油"));
}

}  // namespace
