// The history of runs in the window, as a user meets it: the list of kept runs, a run opened in the result
// dialog, a run taken back from the list, and the notice of an interrupted last run at the window's start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/history_dialog.h"
#include "app/qt/main_window.h"
#include "app/window_test_support.h"
#include "clean/job.h"
#include "testsupport/gbk.h"
#include "testsupport/job_run.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"

namespace {

const std::string kDropTable = gbk("1/100 祝福油\r\n1/50 金条\r\n");

// Plays the user through the modal windows that open one inside another: each step waits until the window on
// top is the one it expects ("历史", "结果", or "box" for a message box), then acts on it. An action must not
// block: it clicks through later().
class ModalScript {
public:
    struct Step {
        const char* expects;
        std::function<void(QWidget*)> act;
    };
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(5);
    }
    bool done() const { return next_ == steps_.size(); }

private:
    void tick() {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || !top->isVisible() || done() || top == actedOn_) return;
        const std::string expects = steps_[next_].expects;
        const bool matches = expects == "box" ? qobject_cast<QMessageBox*>(top) != nullptr
                                              : top->objectName() == QString::fromUtf8(expects.c_str());
        if (!matches) return;
        actedOn_ = top;
        steps_[next_++].act(top);
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<QWidget> actedOn_;  // a window acted on waits for another to come up before it is acted on again
    QTimer timer_;
};

// Clicks the button `name` of `window` once the step has returned.
void later(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(QString::fromUtf8(name));
    ASSERT_NE(button, nullptr) << name;
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// Clicks the message box's button of `role` once the step has returned.
void answer(QWidget* box, QMessageBox::ButtonRole role) {
    auto* message = qobject_cast<QMessageBox*>(box);
    for (QAbstractButton* button : message->buttons())
        if (message->buttonRole(button) == role) {
            QTimer::singleShot(0, button, [button] { button->click(); });
            return;
        }
    QTimer::singleShot(0, message, [message] { message->done(0); });
}

// The history's rows as the user reads them, columns joined by " | ".
QStringList rowsOf(QWidget* history) {
    auto* list = history->findChild<QTreeWidget*>(QStringLiteral("历史_列表"));
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns.append(list->topLevelItem(i)->text(c));
        rows.append(columns.join(QStringLiteral(" | ")));
    }
    return rows;
}

// Chooses row `index` of the history.
void choose(QWidget* history, int index) {
    auto* list = history->findChild<QTreeWidget*>(QStringLiteral("历史_列表"));
    list->setCurrentItem(list->topLevelItem(index));
}

// Whether the history's button `name` can be pressed.
bool enabled(QWidget* history, const char* name) {
    return history->findChild<QPushButton*>(QString::fromUtf8(name))->isEnabled();
}

// Runs until `script` has played every step; fails after half a minute.
void waitFor(const ModalScript& script) {
    for (int turn = 0; turn < 6000 && !script.done(); ++turn)
        QTest::qWait(5);
    EXPECT_TRUE(script.done()) << "a window the script waits for never came up";
}

JobResult cleanTree(const TempTree& tree, int stopAfter = -1) {
    JobOptions options;
    options.keepRecord = true;
    options.workers = 1;
    return runTyped(gbk(tree.root()), gbk("祝福油"), options, stopAfter).result;
}

class HistoryWindowTest : public ::testing::Test {
protected:
    TempTree state;
    StateFolder stateFolder{state.root()};
};

// Newest first, each with its columns; 查看 shows the run's result dialog with its removed lines, and
// 打开记录文件夹 its record's folder.
TEST_F(HistoryWindowTest, ListsTheRunsAndOpensOne) {
    TempTree first;
    first.write("a.txt", kDropTable);
    const JobResult complete = cleanTree(first);
    ASSERT_FALSE(complete.recordName.empty());
    TempTree second;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        second.write(name, kDropTable);
    const JobResult stopped = cleanTree(second, 1);
    ASSERT_TRUE(stopped.stopped);
    ASSERT_FALSE(stopped.recordName.empty());

    MainWindow window;
    window.show();
    QStringList rows;
    ShownDialog opened;
    QString folderShown;
    ModalScript script({
        {"历史",
         [&](QWidget* history) {
             rows = rowsOf(history);
             choose(history, 1);
             later(history, "按钮_查看");
         }},
        {"结果",
         [&](QWidget* dialog) {
             opened = seeDialog(*static_cast<ResultDialog*>(dialog));
             later(dialog, "按钮_确定");
         }},
        // A desktop without a file manager: the record's folder shows in a box.
        {"历史", [&](QWidget* history) { later(history, "按钮_打开记录文件夹"); }},
        {"box",
         [&](QWidget* box) {
             folderShown = qobject_cast<QMessageBox*>(box)->text();
             answer(box, QMessageBox::AcceptRole);
         }},
        {"历史", [&](QWidget* history) { later(history, "按钮_关闭"); }},
    });
    setFolderOpener([](const QString&) { return false; });
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_历史记录")), Qt::LeftButton);
    waitFor(script);
    setFolderOpener(nullptr);

    EXPECT_TRUE(folderShown.startsWith(QStringLiteral("无法打开文件管理器，运行记录在：\n")) &&
                folderShown.endsWith(QString::fromStdString(complete.recordName)))
        << folderShown.toStdString();
    ASSERT_EQ(rows.size(), 2);
    const QString stoppedState = QStringLiteral("中断（已处理 %1 / 3）").arg(stopped.fileDone);
    EXPECT_TRUE(rows[0].contains(QStringLiteral(" | ") + QString::fromStdString(second.root()) +
                                 QStringLiteral(" | 清理 | 祝福油 | 1 | 1 | ")))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(stoppedState)) << rows[0].toStdString();
    EXPECT_TRUE(
        rows[1].endsWith(QString::fromStdString(first.root()) + QStringLiteral(" | 清理 | 祝福油 | 1 | 1 | 完成")))
        << rows[1].toStdString();
    EXPECT_EQ(opened.title, QStringLiteral("清理结果"));
    EXPECT_TRUE(opened.rows.contains(QStringLiteral("    第 1 行：1/100 祝福油")))
        << opened.rows.join('\n').toStdString();
    EXPECT_TRUE(opened.summary.contains(QStringLiteral("祝福油：删除 1 行"))) << opened.summary.toStdString();
    EXPECT_TRUE(opened.buttons.contains(QStringLiteral("撤销本次清理")));
}

// 撤销 asks first: kept, nothing changes; taken back, the tree is as before, the undo's summary shows, and the
// run reads 已撤销 with nothing more to take back.
TEST_F(HistoryWindowTest, UndoesARunFromTheListAfterAsking) {
    const struct {
        const char* name;
        bool yes;
        QString state;
        bool undoLeft;
    } cases[] = {
        {"kept", false, QStringLiteral("完成"), true},
        {"taken back", true, QStringLiteral("已撤销"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree caseState;
        const StateFolder caseFolder(caseState.root());
        TempTree tree;
        tree.write("a.txt", kDropTable);
        ASSERT_FALSE(cleanTree(tree).recordName.empty());
        MainWindow window;
        window.show();
        QString question;
        QStringList told;
        QStringList after;
        bool undoEnabled = true;
        std::vector<ModalScript::Step> steps = {
            {"历史",
             [&](QWidget* history) {
                 choose(history, 0);
                 later(history, "按钮_撤销");
             }},
            {"box",
             [&](QWidget* box) {
                 question = qobject_cast<QMessageBox*>(box)->text();
                 answer(box, c.yes ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
             }},
        };
        if (c.yes)
            steps.push_back({"box", [&](QWidget* box) {
                                 told.append(qobject_cast<QMessageBox*>(box)->text());
                                 answer(box, QMessageBox::AcceptRole);
                             }});
        // Read once the history's own loop runs again: a tick may come while the undo's box is going, before
        // the list is read again.
        steps.push_back({"历史", [&](QWidget* history) {
                             QTimer::singleShot(0, history, [&, history] {
                                 after = rowsOf(history);
                                 undoEnabled = enabled(history, "按钮_撤销");
                                 later(history, "按钮_关闭");
                             });
                         }});
        ModalScript script(std::move(steps));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮_历史记录")), Qt::LeftButton);
        waitFor(script);

        EXPECT_TRUE(question.startsWith(QStringLiteral("把这次清理改动过的文件恢复原样？\n")))
            << question.toStdString();
        EXPECT_TRUE(question.contains(QString::fromStdString(tree.root())));
        EXPECT_EQ(tree.read("a.txt"), c.yes ? kDropTable : gbk("1/50 金条\r\n"));
        if (c.yes) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("撤销完毕。\n已恢复 1 个文件。"))) << told[0].toStdString();
        }
        // The undo is a run of its own, newest; the run it took back follows.
        ASSERT_EQ(after.size(), c.yes ? 2 : 1);
        EXPECT_TRUE(after.back().endsWith(c.state)) << after.back().toStdString();
        if (c.yes) {
            EXPECT_TRUE(after[0].contains(QStringLiteral(" | 撤销 | ")));
        }
        EXPECT_EQ(undoEnabled, c.undoLeft) << "the undo run is chosen after the list is read again";
    }
}

// At start an interrupted last run is named in pane 0, and a click there opens the history on it; once it is
// taken back the notice goes. A last run that went to its end is not named.
TEST_F(HistoryWindowTest, NamesAnInterruptedLastRunAtStart) {
    TempTree done;
    done.write("a.txt", kDropTable);
    ASSERT_FALSE(cleanTree(done).recordName.empty());
    {
        MainWindow window;
        EXPECT_EQ(window.findChild<QStatusBar*>()->findChildren<QLabel*>()[0]->text(), QStringLiteral("准备就绪..."));
    }
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.write(name, kDropTable);
    const JobResult stopped = cleanTree(tree, 1);
    ASSERT_TRUE(stopped.stopped);

    MainWindow window;
    window.show();
    QLabel* pane = nullptr;
    for (QLabel* label : window.findChild<QStatusBar*>()->findChildren<QLabel*>())
        if (label->geometry().left() == 0) pane = label;
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text(), QStringLiteral("上次清理被中断：已处理 %1 / 3 个文件").arg(stopped.fileDone));

    QString chosenRow;
    ModalScript script({
        {"历史",
         [&](QWidget* history) {
             auto* list = history->findChild<QTreeWidget*>(QStringLiteral("历史_列表"));
             chosenRow = list->currentItem() ? list->currentItem()->text(1) : QString();
             later(history, "按钮_撤销");
         }},
        {"box", [&](QWidget* box) { answer(box, QMessageBox::AcceptRole); }},
        {"box", [&](QWidget* box) { answer(box, QMessageBox::AcceptRole); }},
        {"历史", [&](QWidget* history) { later(history, "按钮_关闭"); }},
    });
    QTest::mouseClick(pane, Qt::LeftButton);
    waitFor(script);
    EXPECT_EQ(chosenRow, QString::fromStdString(tree.root())) << "the history opens on the interrupted run";
    EXPECT_EQ(pane->text(), QStringLiteral("准备就绪...")) << "taken back, the run is named no more";
}

}  // namespace
