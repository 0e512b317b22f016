// The operations window driven as a user drives it: opened from 更多操作…, an operation chosen and run, its
// result read in the result dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/operations_dialog.h"
#include "app/window_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/temp_tree.h"

namespace {

using Step = std::function<void(OperationsDialog&)>;

class OperationsWindowTest : public WindowTest {
protected:
    // Types `directory` into 编辑框1 and clicks 更多操作…; in the window that opens, takes `steps` one by one,
    // each once the window is in front again with no run going on (the result dialogs are the player's), then
    // closes it. Returns when it has closed.
    void useOperations(const QString& directory, std::vector<Step> steps) {
        typeInto(editBox("编辑框1"), directory);
        std::size_t next = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<OperationsDialog*>(QApplication::activeModalWidget());
            // A result dialog closed is still there until its run has gone on (to the real run, after a preview).
            if (!dialog || !dialog->isVisible() || dialog->running() || dialog->findChild<ResultDialog*>()) return;
            if (next < steps.size()) {
                steps[next++](*dialog);
            } else {
                QTest::mouseClick(part<QPushButton>(*dialog, "按钮_操作关闭"), Qt::LeftButton);
            }
        });
        poll.start(5);
        QTest::mouseClick(button("按钮_更多操作"), Qt::LeftButton);
        EXPECT_EQ(next, steps.size()) << "the window closed before every step was taken";
    }

    // A tree whose item table (DB/StdItems.DB, found above MonItems) lacks 祝福由, which 鸡.txt drops.
    static void writeTreeWithADeadItem(const TempTree& tree, const std::string& chicken) {
        ParadoxTableShape shape;
        shape.names = {gbk("金条")};
        tree.write("DB/StdItems.DB", paradoxTable(shape));
        tree.write("MonItems/鸡.txt", chicken);
    }

    template <class Widget>
    static Widget* part(OperationsDialog& dialog, const char* name) {
        auto* widget = dialog.findChild<Widget*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Chooses `operation`, fills the boxes it shows and clicks 预览 (or `start`).
    static Step run(const char* operation, const QString& first, const QString& second = {},
                    const char* start = "按钮_操作预览") {
        return [=](OperationsDialog& dialog) {
            part<QComboBox>(dialog, "选择框_操作")->setCurrentText(QString::fromUtf8(operation));
            if (auto* box = part<QLineEdit>(dialog, "编辑框_框1"); box->isVisible()) typeInto(box, first);
            if (auto* box = part<QLineEdit>(dialog, "编辑框_框2"); box->isVisible()) typeInto(box, second);
            QTest::mouseClick(part<QPushButton>(dialog, start), Qt::LeftButton);
        };
    }
};

// The window shows for each operation the boxes it reads, with their captions, and 执行 only where it writes;
// its directory is the main window's.
TEST_F(OperationsWindowTest, EachOperationShowsItsBoxesAndTheDirectoryComesFromTheMainWindow) {
    struct Case {
        const char* operation;
        const char* first;  // caption, or nullptr when the box is hidden
        const char* second;
        bool execute;
    };
    const Case cases[] = {
        {"查找", "物品", nullptr, false},   {"替换物品", "原物品", "新物品", true}, {"改爆率", "物品", "爆率", true},
        {"加爆率", "爆率行", "怪物", true}, {"检查", nullptr, nullptr, false},
    };
    const Step look = [&](OperationsDialog& dialog) {
        EXPECT_EQ(part<QLineEdit>(dialog, "编辑框_目录")->text(), QStringLiteral("/srv/怪物"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.operation);
            part<QComboBox>(dialog, "选择框_操作")->setCurrentText(QString::fromUtf8(c.operation));
            const char* boxes[] = {"编辑框_框1", "编辑框_框2"};
            const char* labels[] = {"标签_框1", "标签_框2"};
            const char* captions[] = {c.first, c.second};
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(part<QLineEdit>(dialog, boxes[i])->isVisible(), captions[i] != nullptr);
                if (captions[i]) {
                    EXPECT_EQ(part<QLabel>(dialog, labels[i])->text(), QString::fromUtf8(captions[i]));
                }
            }
            EXPECT_EQ(part<QPushButton>(dialog, "按钮_操作执行")->isVisible(), c.execute);
            EXPECT_TRUE(part<QPushButton>(dialog, "按钮_操作预览")->isVisible());
        }
    };
    useOperations(QStringLiteral("/srv/怪物"), {look});
}

// A look through the window lists each item's lines as "monster:line: text" and the item found nowhere in red;
// nothing is written.
TEST_F(OperationsWindowTest, FindShowsTheLinesOfEachItem) {
    TempTree tree;
    const std::string table = gbk("1/100 祝福油\r\n1/50 金条\r\n;1/2 祝福油\r\n1/9 祝福油 2\r\n");
    tree.write("鸡.txt", table);
    ResultDialogPlayer player;
    useOperations(QString::fromStdString(tree.root()), {run("查找", QStringLiteral("祝福油|银条"))});

    ASSERT_EQ(player.dialogs().size(), 1u);
    const ShownDialog& shown = player.dialogs()[0];
    EXPECT_EQ(shown.title, QStringLiteral("查找结果"));
    EXPECT_EQ(shown.summary,
              QStringLiteral("查找完毕。\n共查找 1 个文件，其中 1 个文件有 2 行。\n没有找到的物品：银条"));
    EXPECT_EQ(shown.rows, (QStringList{QStringLiteral("祝福油：找到 2 行"), QStringLiteral("  鸡:1: 1/100 祝福油"),
                                       QStringLiteral("  鸡:4: 1/9 祝福油 2"), QStringLiteral("没有找到的物品（1 个）"),
                                       QStringLiteral("  银条")}));
    EXPECT_EQ(shown.redRows, (QStringList{QStringLiteral("没有找到的物品（1 个）"), QStringLiteral("  银条")}));
    EXPECT_EQ(shown.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(tree.read("鸡.txt"), table);
}

// A check through the window lists its findings by kind, each as "monster:line: text"; nothing is written.
TEST_F(OperationsWindowTest, CheckShowsTheFindingsByKind) {
    TempTree tree;
    const std::string table = gbk("1/0 金条\r\n怪物说明\r\n1/100 祝福油\r\n");
    tree.write("鸡.txt", table);
    ResultDialogPlayer player;
    useOperations(QString::fromStdString(tree.root()), {run("检查", {})});

    ASSERT_EQ(player.dialogs().size(), 1u);
    const ShownDialog& shown = player.dialogs()[0];
    EXPECT_EQ(shown.title, QStringLiteral("检查结果"));
    EXPECT_TRUE(shown.summary.startsWith(QStringLiteral("检查完毕。\n共检查 1 个文件，发现 2 个问题。")))
        << shown.summary.toStdString();
    EXPECT_EQ(shown.rows, (QStringList{QStringLiteral("爆率无效：1 行"), QStringLiteral("  鸡:1: 1/0 金条"),
                                       QStringLiteral("无法识别的行：1 行"), QStringLiteral("  鸡:2: 怪物说明")}));
    EXPECT_EQ(shown.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(tree.read("鸡.txt"), table);
}

// A check that found an item the table lacks offers its removal: 预览删除 previews it (the dead line listed, the
// file unchanged), and the preview's 开始清理 runs that removal, not the check again: only the dead line goes,
// every other byte kept, and the result offers the undo.
TEST_F(OperationsWindowTest, CheckOffersThePreviewedRemovalOfTheDeadLines) {
    TempTree tree;
    const std::string chicken = gbk("1/50  金条\n1/100 祝福由\n1/9 金条 2");
    writeTreeWithADeadItem(tree, chicken);

    std::string duringPreview;
    ResultDialogPlayer player([&](ResultDialog& dialog) {
        switch (player.dialogs().size()) {
            case 1:
                clickDialogButton(dialog, "按钮_预览删除");
                break;
            case 2:
                duringPreview = tree.read("MonItems/鸡.txt");
                clickDialogButton(dialog, "按钮_开始清理");
                break;
            default:
                clickDialogButton(dialog, "按钮_确定");
        }
    });
    ModalBoxCloser boxes;
    useOperations(QString::fromStdString(tree.path("MonItems")), {run("检查", {})});

    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text.toStdString();
    ASSERT_EQ(player.dialogs().size(), 3u);
    const ShownDialog& checked = player.dialogs()[0];
    EXPECT_EQ(checked.title, QStringLiteral("检查结果"));
    EXPECT_EQ(checked.rows,
              (QStringList{QStringLiteral("不在物品库中：祝福由（1 行）"), QStringLiteral("  鸡:2: 1/100 祝福由")}));
    EXPECT_EQ(checked.buttons,
              (QStringList{QStringLiteral("预览删除"), QStringLiteral("改名…"), QStringLiteral("确定")}));
    const ShownDialog& preview = player.dialogs()[1];
    EXPECT_EQ(preview.title, QStringLiteral("预览"));
    EXPECT_TRUE(preview.rows.contains(QStringLiteral("    第 2 行：1/100 祝福由")))
        << preview.rows.join('\n').toStdString();
    EXPECT_EQ(preview.rows.filter(QStringLiteral("行：")).size(), 1) << preview.rows.join('\n').toStdString();
    EXPECT_TRUE(preview.buttons.contains(QStringLiteral("开始清理"))) << preview.buttons.join('|').toStdString();
    EXPECT_EQ(duringPreview, chicken);
    const ShownDialog& done = player.dialogs()[2];
    EXPECT_EQ(done.title, QStringLiteral("清理结果"));
    EXPECT_TRUE(done.buttons.contains(QStringLiteral("撤销本次清理"))) << done.buttons.join('|').toStdString();
    EXPECT_EQ(tree.read("MonItems/鸡.txt"), gbk("1/50  金条\n1/9 金条 2"));
}

// 改名… turns the window to 替换物品 with the missing item as 原物品, and 新物品 empty for the user to type.
TEST_F(OperationsWindowTest, CheckOffersTheRenameOfTheMissingItem) {
    TempTree tree;
    writeTreeWithADeadItem(tree, gbk("1/100 祝福由\r\n1/10 银棒\r\n"));
    ResultDialogPlayer player([](ResultDialog& dialog) { clickDialogButton(dialog, "按钮_改名"); });
    const Step look = [](OperationsDialog& dialog) {
        EXPECT_EQ(part<QComboBox>(dialog, "选择框_操作")->currentText(), QStringLiteral("替换物品"));
        EXPECT_EQ(part<QLineEdit>(dialog, "编辑框_框1")->text(), QStringLiteral("祝福由"));
        EXPECT_TRUE(part<QLineEdit>(dialog, "编辑框_框2")->isVisible());
        EXPECT_EQ(part<QLineEdit>(dialog, "编辑框_框2")->text(), QString());
    };
    // 新物品 holds what 改爆率 left there before the check.
    const Step typeRate = [](OperationsDialog& dialog) {
        part<QComboBox>(dialog, "选择框_操作")->setCurrentText(QStringLiteral("改爆率"));
        typeInto(part<QLineEdit>(dialog, "编辑框_框2"), QStringLiteral("x10"));
    };
    useOperations(QString::fromStdString(tree.path("MonItems")), {typeRate, run("检查", {}), look});
    ASSERT_EQ(player.dialogs().size(), 1u);
}

// A rename previewed, then run from the preview's 执行: the preview writes nothing, the run renames the item
// and keeps every other byte, and its result offers the undo.
TEST_F(OperationsWindowTest, RenamePreviewThenRun) {
    TempTree tree;
    const std::string table = gbk("1/100 祝福油\r\n1/50  金条\r\n1/9 祝福油 2");
    tree.write("鸡.txt", table);

    std::string duringPreview;
    ResultDialogPlayer player([&](ResultDialog& dialog) {
        if (player.dialogs().size() == 1) {
            duringPreview = tree.read("鸡.txt");
            clickDialogButton(dialog, "按钮_开始清理");
        } else {
            clickDialogButton(dialog, "按钮_确定");
        }
    });
    ModalBoxCloser boxes;
    useOperations(QString::fromStdString(tree.root()),
                  {run("替换物品", QStringLiteral("祝福油"), QStringLiteral("超级祝福油"))});

    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes()[0].text.toStdString();
    ASSERT_EQ(player.dialogs().size(), 2u);
    const ShownDialog& preview = player.dialogs()[0];
    EXPECT_EQ(preview.title, QStringLiteral("预览"));
    EXPECT_TRUE(preview.buttons.contains(QStringLiteral("执行"))) << preview.buttons.join('|').toStdString();
    EXPECT_TRUE(preview.rows.contains(QStringLiteral("    行 1：1/100 祝福油 → 1/100 超级祝福油")))
        << preview.rows.join('\n').toStdString();
    EXPECT_EQ(duringPreview, table);
    const ShownDialog& done = player.dialogs()[1];
    EXPECT_EQ(done.title, QStringLiteral("执行结果"));
    EXPECT_TRUE(done.buttons.contains(QStringLiteral("撤销本次操作"))) << done.buttons.join('|').toStdString();
    EXPECT_EQ(tree.read("鸡.txt"), gbk("1/100 超级祝福油\r\n1/50  金条\r\n1/9 超级祝福油 2"));
}

}  // namespace
