#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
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

// The list open under the item box takes neither the click on a button nor Escape from the window: one click on
// 开始清理 right after typing starts the run, and Escape closes the list, not the window.
TEST_F(ItemCompleterTest, AnOpenListSwallowsNeitherAClickNorEscape) {
    TempTree tree;
    tree.write("a.txt", gbk("1/1 祝福油\r\n1/2 金币\r\n"));
    QLineEdit* items = editBox("编辑框2");
    editBox("编辑框1")->setText(QString::fromStdString(tree.root()));
    auto* completer = window.findChild<QCompleter*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->model()->rowCount() == 2; }, 10000));

    typeInto(items, QStringLiteral("祝福"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_TRUE(window.isVisible()) << "Escape closed the window along with the list";
    EXPECT_EQ(items->text(), QStringLiteral("祝福"));

    typeInto(items, QStringLiteral("祝福油|金"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
    ModalBoxCloser closer;
    ResultDialogPlayer player;
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    EXPECT_TRUE(window.running() || !player.dialogs().empty()) << "the click only closed the list";
    waitForRun(window);
    EXPECT_EQ(player.dialogs().size(), 1u);
    EXPECT_EQ(tree.read("a.txt").find(gbk("祝福油")), std::string::npos);
}

}  // namespace
