// The whole cleaning job driven through the window, as a user runs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/event_pump.h"
#include "app/qt/main_window.h"
#include "app/window_test_support.h"
#include "clean/job_state.h"
#include "clean/pipeline.h"
#include "sys/event_pump.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "velmora_version.h"

namespace {

// What the job's pump does besides handing the events to Qt; set by one test at a time.
std::function<void()> onPump;

void testPump() {
    if (onPump) onPump();
    pumpQtEvents();
}

class JobWindowTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(createItemKeys());
        setEventPump(testPump);
        WindowTest::SetUp();
    }
    void TearDown() override {
        onPump = nullptr;
        setEventPump(nullptr);
        releaseItemKeys();
    }

    // Types both boxes and clicks 按钮1; returns when the job's handler has returned.
    void runJob(const QString& directory, const QString& items) {
        typeInto(editBox("编辑框1"), directory);
        typeInto(editBox("编辑框2"), items);
        QTest::mouseClick(button(), Qt::LeftButton);
    }
};

const std::string kKept = gbk("1/50 金条\r\n");
const std::string kDropTable = gbk("1/100 祝福油\r\n") + kKept;

}  // namespace

TEST_F(JobWindowTest, CleansTheTreeAndReportsTheEnd) {
    TempTree tree;
    tree.write("a.txt", kDropTable);
    tree.write("sub/b.txt", gbk("1/10 超级祝福油\r\n") + kKept);
    tree.write("notes.doc", kDropTable);
    std::vector<QString> progress;
    onPump = [&] { progress.push_back(pane(0)->text()); };

    ModalBoxCloser closer;
    runJob(QString::fromStdString(tree.root()), QStringLiteral("祝福油|超级祝福油"));

    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(kKept));
    EXPECT_EQ(hexBytes(tree.read("sub/b.txt")), hexBytes(kKept));
    EXPECT_EQ(hexBytes(tree.read("notes.doc")), hexBytes(kDropTable));
    EXPECT_EQ(pane(0)->text(), QStringLiteral("处理完成：2 / 2"));
    EXPECT_EQ(pane(1)->text(), QStringLiteral("Ver " VELMORA_VERSION));
    EXPECT_TRUE(button()->isEnabled());
    ASSERT_EQ(closer.boxes().size(), 1u);
    // What the run did, then where its record is and how to take it back.
    const QString text = closer.boxes()[0].text;
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("清理完毕。\n共检查 2 个文件，其中 2 个文件删除了 2 行。\n"
                                       "祝福油：删除 1 行\n超级祝福油：删除 1 行\n运行记录：")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n撤销本次清理：velmora-clean --undo 2"))) << text.toStdString();
    EXPECT_EQ(closer.boxes()[0].title, QStringLiteral("信息："));
    // The pump shows the window what the job has done so far: nothing while counting, then each file.
    const std::vector<QString> wantProgress = {QStringLiteral("准备就绪..."), QStringLiteral("准备就绪..."),
                                               QStringLiteral("正在处理第：1 / 2"),
                                               QStringLiteral("正在处理第：2 / 2")};
    EXPECT_EQ(progress, wantProgress);
}

TEST_F(JobWindowTest, InputMessagesCarryTheirTitlesAndStartNothing) {
    TempTree tree;
    tree.write("a.txt", kDropTable);
    const QString root = QString::fromStdString(tree.root());
    struct Case {
        const char* name;
        QString directory;
        QString items;
        QString text;
        QString title;
    };
    const Case cases[] = {
        {"blank directory", QStringLiteral("   "), QStringLiteral("祝福油"), QStringLiteral("请输入怪物目录"),
         QStringLiteral("信息：")},
        {"missing directory", root + "/无", QStringLiteral("祝福油"), QStringLiteral("目录不存在：") + root + "/无",
         QStringLiteral("检测结果")},
        {"no items", root, QString(), QStringLiteral("没有要删除的物品。"), QStringLiteral("信息：")},
        {"only blank items", root, QStringLiteral(" | "), QStringLiteral("没有要删除的物品。"),
         QStringLiteral("信息：")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalBoxCloser closer;
        runJob(c.directory, c.items);
        ASSERT_EQ(closer.boxes().size(), 1u);
        EXPECT_EQ(closer.boxes()[0].text, c.text);
        EXPECT_EQ(closer.boxes()[0].title, c.title);
        EXPECT_TRUE(button()->isEnabled());
        EXPECT_EQ(pane(0)->text(), QStringLiteral("准备就绪..."));
        EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(kDropTable));
    }
}

// The final message never reads as success when nothing was removed, and blanks typed around items do not
// keep them from matching; with the box unticked no record is kept.
TEST_F(JobWindowTest, TheFinalMessageSaysWhatTheRunDid) {
    struct Case {
        const char* name;
        QString items;
        bool keepRecord;
        QString message;
    };
    const Case cases[] = {
        {"nothing matched", QStringLiteral("铜条|银条"), true,
         QStringLiteral("没有找到要删除的物品：铜条、银条\n清理完毕。\n共检查 1 个文件，其中 0 个文件删除了 0 行。")},
        {"items typed with blanks around them, no record", QStringLiteral(" 祝福油 ｜ 银条 "), false,
         QStringLiteral(
             "清理完毕。\n共检查 1 个文件，其中 1 个文件删除了 1 行。\n祝福油：删除 1 行\n未匹配任何行的物品：银条")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("a.txt", kDropTable);
        window.findChild<QCheckBox*>(QStringLiteral("标签_提示2"))->setChecked(c.keepRecord);
        ModalBoxCloser closer;
        runJob(QString::fromStdString(tree.root()), c.items);
        ASSERT_EQ(closer.boxes().size(), 1u);
        EXPECT_EQ(closer.boxes()[0].text, c.message);
    }
}

// A close asked for during the job (close button or Escape) is held back until the file in progress is
// done; the job stops there, shows nothing more, and then the window closes for real.
TEST_F(JobWindowTest, CloseDuringTheJobStopsAfterTheFileInProgress) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> close;
    };
    const Case cases[] = {
        {"close button", [](MainWindow& w) { QMetaObject::invokeMethod(&w, &QWidget::close, Qt::QueuedConnection); }},
        {"Escape",
         [](MainWindow&) {
             QTimer::singleShot(0, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
         }},
    };
    constexpr int kFiles = 200;
    constexpr int kCloseAfter = 5;
    window.hide();  // each case brings its own window
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow window;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        TempTree tree;
        for (int i = 0; i < kFiles; ++i)
            tree.write("d/" + std::to_string(i) + ".txt", kDropTable);
        QLabel* progress = window.findChild<QStatusBar*>(QStringLiteral("状态条1"))->findChildren<QLabel*>().value(0);
        const QString closeAt = QStringLiteral("正在处理第：%1 / %2").arg(kCloseAfter).arg(kFiles);
        bool sent = false;
        onPump = [&] {
            if (!sent && progress->text() == closeAt) {
                sent = true;
                c.close(window);
            }
        };

        ModalBoxCloser closer;
        typeInto(window.findChild<QLineEdit*>(QStringLiteral("编辑框1")), QString::fromStdString(tree.root()));
        typeInto(window.findChild<QLineEdit*>(QStringLiteral("编辑框2")), QStringLiteral("祝福油"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);

        EXPECT_TRUE(sent);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(closer.boxes().empty()) << "no message box once the window is going";
        int cleaned = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string bytes = tree.read("d/" + std::to_string(i) + ".txt");
            if (bytes == kKept) {
                ++cleaned;
            } else {
                EXPECT_EQ(hexBytes(bytes), hexBytes(kDropTable)) << i << ".txt is neither old nor new";
            }
        }
        // One worker has only the file shown in progress; more finish theirs too, and start none after.
        if (defaultWorkerCount() == 1) {
            EXPECT_EQ(cleaned, kCloseAfter) << "the files after the one in progress stay untouched";
        } else {
            EXPECT_GE(cleaned, kCloseAfter);
            EXPECT_LT(cleaned, kFiles / 2) << "files kept starting after the close";
        }
    }
}
