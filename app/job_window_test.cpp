// The whole cleaning job driven through the window, as a user runs it: preview, cleaning, the result dialog
// and taking a run back from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "app/window_test_support.h"
#include "clean/run_record.h"
#include "clean/undo.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"
#include "velmora_version.h"

namespace {

class JobWindowTest : public WindowTest {
protected:
    // Types both boxes and clicks 按钮1 (or `start`); returns when the run and its dialogs are over, having
    // called `eachTurn` between the turns of the event loop while it went on.
    void runJob(const QString& directory, const QString& items, const char* start = "按钮1",
                const std::function<void()>& eachTurn = {}) {
        typeInto(editBox("编辑框1"), directory);
        typeInto(editBox("编辑框2"), items);
        QTest::mouseClick(button(start), Qt::LeftButton);
        waitForRun(window, eachTurn);
    }
};

const std::string kKept = gbk("1/50 金条\r\n");
const std::string kDropTable = gbk("1/100 祝福油\r\n") + kKept;

// The boxes but the question before a real run whose items include one the tree does not name (银条).
std::vector<ShownBox> besidesStartQuestion(const std::vector<ShownBox>& boxes) {
    std::vector<ShownBox> others;
    for (const ShownBox& box : boxes)
        if (box.title != QStringLiteral("开始清理")) others.push_back(box);
    return others;
}

// A box's buttons in an order of their own: the platform's layout orders them by role.
QStringList sortedTexts(QStringList texts) {
    texts.sort();
    return texts;
}

// The summary with the record's folder, which differs from run to run, cut off after "运行记录：".
QString withoutRecordFolder(const QString& summary) {
    const qsizetype at = summary.indexOf(QStringLiteral("运行记录："));
    return at < 0 ? summary : summary.left(at + 5) + QStringLiteral("…");
}

// A small tree with something of each kind: lines to remove at several line numbers, a file that stays as it
// is, and an item that matches nothing.
struct SmallTree {
    TempTree tree;
    const std::string a = kDropTable;
    const std::string b = gbk("1/50 金条\r\n1/10 超级祝福油\r\n1/20 祝福油\r\n");
    SmallTree() {
        tree.write("a.txt", a);
        tree.write("sub/b.txt", b);
        tree.write("ro.txt", kDropTable);
        ::chmod(tree.path("ro.txt").c_str(), 0444);
    }
    QString root() const { return QString::fromStdString(tree.root()); }
};

const QString kSmallTreeItems = QStringLiteral("祝福油|超级祝福油|银条");

// The dialog's rows with the files of each group in path order: the walk takes a folder's entries in the
// order the file system gives them.
QStringList inPathOrder(const QStringList& rows) {
    QStringList sorted;
    std::vector<QStringList> files;
    const auto flush = [&] {
        std::sort(files.begin(), files.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
        for (const QStringList& file : files)
            sorted += file;
        files.clear();
    };
    for (const QString& row : rows) {
        if (!row.startsWith(QLatin1Char(' '))) {
            flush();
            sorted.append(row);
        } else if (!row.startsWith(QStringLiteral("    "))) {
            files.push_back({row});
        } else {
            files.back().append(row);
        }
    }
    flush();
    return sorted;
}

}  // namespace

TEST_F(JobWindowTest, CleansTheTreeReportsProgressAndShowsTheResult) {
    TempTree tree;
    tree.write("a.txt", kDropTable);
    tree.write("sub/b.txt", gbk("1/10 超级祝福油\r\n") + kKept);
    tree.write("notes.doc", kDropTable);
    std::vector<QString> progress;
    ModalBoxCloser closer;
    ResultDialogPlayer player;
    runJob(QString::fromStdString(tree.root()), QStringLiteral("祝福油|超级祝福油"), "按钮1",
           [&] { progress.push_back(pane(0)->text()); });

    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(kKept));
    EXPECT_EQ(hexBytes(tree.read("sub/b.txt")), hexBytes(kKept));
    EXPECT_EQ(hexBytes(tree.read("notes.doc")), hexBytes(kDropTable));
    EXPECT_EQ(pane(0)->text(), QStringLiteral("处理完成：2 / 2"));
    EXPECT_EQ(pane(1)->text(), QStringLiteral("Ver " VELMORA_VERSION));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_TRUE(closer.boxes().empty()) << "the result dialog replaces the final message box";
    ASSERT_EQ(player.dialogs().size(), 1u);
    EXPECT_EQ(player.dialogs()[0].title, QStringLiteral("清理结果"));
    // What the run did and where its record is; the dialog's own button replaces the command line for the undo.
    EXPECT_EQ(
        withoutRecordFolder(player.dialogs()[0].summary),
        QStringLiteral(
            "清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 2 个文件，其中 2 个文件删除了 2 行。\n"
            "祝福油：删除 1 行\n超级祝福油：删除 1 行\n运行记录：…"));
    EXPECT_FALSE(player.dialogs()[0].summary.contains(QStringLiteral("--undo")));
    // While the run goes on the window shows how far it got, the latest file at each turn, never going back.
    const std::vector<QString> steps = {QStringLiteral("准备就绪..."), QStringLiteral("正在处理第：1 / 2"),
                                        QStringLiteral("正在处理第：2 / 2")};
    auto step = steps.begin();
    for (const QString& seen : progress) {
        step = std::find(step, steps.end(), seen);
        ASSERT_NE(step, steps.end()) << seen.toStdString();
    }
}

// 预览 goes through the same checks as 开始清理, writes nothing and keeps no record; the dialog of either shows
// the job's result: the counts, each removed line with its number, the file left alone, the item without match.
TEST_F(JobWindowTest, PreviewAndCleaningShowWhatTheJobDid) {
    struct Case {
        const char* name;
        const char* start;
        bool writes;
        QString title;
        QString summary;
        QStringList rows;  // with "<root>" for the tree
        QStringList buttons;
    };
    const Case cases[] = {
        {"preview",
         "按钮_预览",
         false,
         QStringLiteral("预览"),
         QStringLiteral("预览完毕。\n预览：没有写入任何文件。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 "
                        "个文件，其中 2 个文件将删除 3 行。\n"
                        "祝福油：将删除 2 行\n超级祝福油：将删除 1 行\n未匹配任何行的物品：银条\n"
                        "银条：是不是要找：金条？\n有 1 个文件未能处理，已保持原样，见下方列表。"),
         {QStringLiteral("将删除行的文件（2 个）"), QStringLiteral("  <root>/a.txt（将删除 1 行）"),
          QStringLiteral("    第 1 行：1/100 祝福油"), QStringLiteral("  <root>/sub/b.txt（将删除 2 行）"),
          QStringLiteral("    第 2 行：1/10 超级祝福油"), QStringLiteral("    第 3 行：1/20 祝福油"),
          QStringLiteral("保持原样的文件（1 个）"), QStringLiteral("  <root>/ro.txt（文件只读）"),
          QStringLiteral("未匹配任何行的物品（1 个）"), QStringLiteral("  银条")},
         {QStringLiteral("开始清理"), QStringLiteral("确定")}},
        {"cleaning",
         "按钮1",
         true,
         QStringLiteral("清理结果"),
         QStringLiteral("清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 2 "
                        "个文件删除了 3 行。\n祝福油：删除 2 行\n"
                        "超级祝福油：删除 1 行\n未匹配任何行的物品：银条\n银条：是不是要找：金条？\n运行记录：…"),
         {QStringLiteral("删除了行的文件（2 个）"), QStringLiteral("  <root>/a.txt（删除 1 行）"),
          QStringLiteral("    第 1 行：1/100 祝福油"), QStringLiteral("  <root>/sub/b.txt（删除 2 行）"),
          QStringLiteral("    第 2 行：1/10 超级祝福油"), QStringLiteral("    第 3 行：1/20 祝福油"),
          QStringLiteral("保持原样的文件（1 个）"), QStringLiteral("  <root>/ro.txt（文件只读）"),
          QStringLiteral("未匹配任何行的物品（1 个）"), QStringLiteral("  银条")},
         {QStringLiteral("打开记录文件夹"), QStringLiteral("撤销本次清理"), QStringLiteral("确定")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTree small;
        const std::size_t recordsBefore = listRunManifests().size();
        ModalBoxCloser closer;
        ResultDialogPlayer player;
        runJob(small.root(), kSmallTreeItems, c.start);

        EXPECT_TRUE(besidesStartQuestion(closer.boxes()).empty());
        ASSERT_EQ(player.dialogs().size(), 1u);
        const ShownDialog& shown = player.dialogs()[0];
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(withoutRecordFolder(shown.summary), c.summary);
        QStringList rows = c.rows;
        rows.replaceInStrings(QStringLiteral("<root>"), small.root());
        EXPECT_EQ(inPathOrder(shown.rows), rows);
        EXPECT_EQ(shown.redRows, (QStringList{rows[8], rows[9]}));
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(pane(0)->text(), QStringLiteral("处理完成：3 / 3"));
        EXPECT_EQ(listRunManifests().size(), recordsBefore + (c.writes ? 1 : 0));
        if (c.writes) {
            EXPECT_EQ(hexBytes(small.tree.read("a.txt")), hexBytes(kKept));
            EXPECT_EQ(hexBytes(small.tree.read("sub/b.txt")), hexBytes(gbk("1/50 金条\r\n")));
        } else {
            EXPECT_EQ(hexBytes(small.tree.read("a.txt")), hexBytes(small.a));
            EXPECT_EQ(hexBytes(small.tree.read("sub/b.txt")), hexBytes(small.b));
        }
        EXPECT_EQ(hexBytes(small.tree.read("ro.txt")), hexBytes(kDropTable));
    }
}

TEST_F(JobWindowTest, StartCleaningInThePreviewRunsTheRealJob) {
    SmallTree small;
    ModalBoxCloser closer;
    ResultDialogPlayer player([](ResultDialog& dialog) {
        clickDialogButton(dialog, dialog.windowTitle() == QStringLiteral("预览") ? "按钮_开始清理" : "按钮_确定");
    });
    runJob(small.root(), kSmallTreeItems, "按钮_预览");

    ASSERT_EQ(player.dialogs().size(), 2u);
    EXPECT_EQ(player.dialogs()[0].title, QStringLiteral("预览"));
    EXPECT_EQ(player.dialogs()[1].title, QStringLiteral("清理结果"));
    // The real run removes what the preview showed.
    QStringList wantRows = player.dialogs()[0].rows;
    wantRows.replaceInStrings(QStringLiteral("将删除行的文件"), QStringLiteral("删除了行的文件"))
        .replaceInStrings(QStringLiteral("（将删除 "), QStringLiteral("（删除 "));
    EXPECT_EQ(player.dialogs()[1].rows, wantRows);
    EXPECT_EQ(hexBytes(small.tree.read("a.txt")), hexBytes(kKept));
    EXPECT_TRUE(closer.boxes().empty());
    EXPECT_TRUE(button()->isEnabled());
}

// A close while the result dialog is open (a termination signal, a logout) takes the dialog with the window;
// from a preview nothing more runs.
TEST_F(JobWindowTest, ClosingTheWindowClosesItsResultDialog) {
    SmallTree small;
    bool closed = false;
    ResultDialogPlayer player([&](ResultDialog& dialog) {
        if (closed) return clickDialogButton(dialog, "按钮_确定");  // it outlived the window
        closed = true;
        window.close();
    });
    runJob(small.root(), kSmallTreeItems, "按钮_预览");
    EXPECT_EQ(player.dialogs().size(), 1u);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(hexBytes(small.tree.read("a.txt")), hexBytes(small.a));
}

// The dialog never reads as success when nothing was removed, and blanks typed around items do not keep them
// from matching; with the box unticked no record is kept, so there is nothing to open or take back.
TEST_F(JobWindowTest, TheDialogSaysWhatTheRunDid) {
    struct Case {
        const char* name;
        QString items;
        bool keepRecord;
        QString summary;
        QStringList rows;
        QStringList redRows;
    };
    const Case cases[] = {
        {"nothing matched",
         QStringLiteral("铜条|银条"),
         true,
         QStringLiteral(
             "没有找到要删除的物品：铜条、银条\n清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共"
             "检查 1 个文件，其中 0 个文件删除了 0 行。\n铜条：是不是要找：金条？\n银条：是不是要找：金条？"),
         {QStringLiteral("未匹配任何行的物品（2 个）"), QStringLiteral("  铜条"), QStringLiteral("  银条")},
         {QStringLiteral("未匹配任何行的物品（2 个）"), QStringLiteral("  铜条"), QStringLiteral("  银条")}},
        {"items typed with blanks around them, no record",
         QStringLiteral(" 祝福油 ｜ 银条 "),
         false,
         QStringLiteral("清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 1 个文件，其中 1 "
                        "个文件删除了 1 行。\n祝福油：删除 1 行\n"
                        "未匹配任何行的物品：银条\n银条：是不是要找：金条？"),
         {QStringLiteral("删除了行的文件（1 个）"), QStringLiteral("  <root>/a.txt（删除 1 行）"),
          QStringLiteral("    第 1 行：1/100 祝福油"), QStringLiteral("未匹配任何行的物品（1 个）"),
          QStringLiteral("  银条")},
         {QStringLiteral("未匹配任何行的物品（1 个）"), QStringLiteral("  银条")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("a.txt", kDropTable);
        window.findChild<QCheckBox*>(QStringLiteral("标签_提示2"))->setChecked(c.keepRecord);
        ModalBoxCloser closer;
        ResultDialogPlayer player;
        runJob(QString::fromStdString(tree.root()), c.items);
        EXPECT_TRUE(besidesStartQuestion(closer.boxes()).empty());
        ASSERT_EQ(player.dialogs().size(), 1u);
        EXPECT_EQ(player.dialogs()[0].summary, c.summary);
        QStringList rows = c.rows;
        rows.replaceInStrings(QStringLiteral("<root>"), QString::fromStdString(tree.root()));
        EXPECT_EQ(player.dialogs()[0].rows, rows);
        EXPECT_EQ(player.dialogs()[0].redRows, c.redRows);
        const QStringList buttons = {QStringLiteral("(打开记录文件夹)"), QStringLiteral("(撤销本次清理)"),
                                     QStringLiteral("确定")};
        EXPECT_EQ(player.dialogs()[0].buttons, buttons);
    }
}

// 撤销本次清理 asks first; confirmed, it puts every file back as it was and says so, and cannot be done twice.
TEST_F(JobWindowTest, UndoFromTheDialogRestoresTheTree) {
    struct Case {
        const char* name;
        QMessageBox::ButtonRole answer;
        bool restored;
    };
    const Case cases[] = {
        {"confirmed", QMessageBox::AcceptRole, true},
        {"cancelled", QMessageBox::RejectRole, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTree small;
        std::vector<ShownDialog> afterUndo;
        ModalBoxCloser closer(c.answer);
        ResultDialogPlayer player([&](ResultDialog& dialog) {
            clickDialogButton(dialog, "按钮_撤销");
            afterUndo.push_back(seeDialog(dialog));
            clickDialogButton(dialog, "按钮_确定");
        });
        runJob(small.root(), QStringLiteral("祝福油|超级祝福油"));

        ASSERT_EQ(closer.boxes().size(), 1u);
        EXPECT_EQ(closer.boxes()[0].title, QStringLiteral("撤销本次清理"));
        QStringList buttons = closer.boxes()[0].buttons;
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("撤销本次清理")}));
        ASSERT_EQ(afterUndo.size(), 1u);
        const ShownDialog& shown = afterUndo[0];
        if (c.restored) {
            EXPECT_EQ(hexBytes(small.tree.read("a.txt")), hexBytes(small.a));
            EXPECT_EQ(hexBytes(small.tree.read("sub/b.txt")), hexBytes(small.b));
            EXPECT_TRUE(shown.summary.startsWith(QStringLiteral("撤销完毕。\n已恢复 2 个文件。")))
                << shown.summary.toStdString();
            EXPECT_TRUE(shown.buttons.contains(QStringLiteral("(撤销本次清理)")));
        } else {
            EXPECT_EQ(hexBytes(small.tree.read("a.txt")), hexBytes(kKept));
            EXPECT_EQ(shown.summary, player.dialogs()[0].summary);
            EXPECT_TRUE(shown.buttons.contains(QStringLiteral("撤销本次清理")));
        }
        EXPECT_EQ(hexBytes(small.tree.read("ro.txt")), hexBytes(kDropTable));
    }
}

// While the job runs nothing that starts another or changes its inputs can be used; afterwards all can again,
// and the focus is back on the button that was clicked.
TEST_F(JobWindowTest, ControlsAreDisabledDuringARun) {
    const char* const kRunControls[] = {"编辑框1", "按钮_浏览", "编辑框2",   "按钮_预览",
                                        "按钮1",   "选择框1",   "标签_提示2"};
    const auto enabledControls = [&] {
        QStringList enabled;
        for (const char* name : kRunControls)
            if (window.findChild<QWidget*>(QString::fromUtf8(name))->isEnabled())
                enabled.append(QString::fromUtf8(name));
        return enabled;
    };
    for (const char* start : {"按钮_预览", "按钮1"}) {
        SCOPED_TRACE(start);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        TempTree tree;
        tree.write("a.txt", kDropTable);
        tree.write("b.txt", kDropTable);
        std::vector<QStringList> seen;
        std::vector<bool> stopSeen;
        ResultDialogPlayer player;
        runJob(QString::fromStdString(tree.root()), QStringLiteral("祝福油"), start, [&] {
            seen.push_back(enabledControls());
            stopSeen.push_back(button("按钮_停止")->isEnabled());
        });
        ASSERT_FALSE(seen.empty());
        for (const QStringList& enabled : seen)
            EXPECT_TRUE(enabled.isEmpty()) << enabled.join(QLatin1Char(' ')).toStdString();
        // 停止 works while the run goes on, and only then.
        EXPECT_EQ(std::count(stopSeen.begin(), stopSeen.end(), true), static_cast<long>(stopSeen.size()));
        EXPECT_FALSE(button("按钮_停止")->isEnabled());
        EXPECT_EQ(enabledControls().size(), 7);
        EXPECT_EQ(window.focusWidget(), button(start));
        EXPECT_EQ(player.dialogs().size(), 1u);
    }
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
        // The box gives the request FF for what GBK lacks, which refuses the item rather than take it for "?".
        {"an item GBK cannot hold", root, QStringLiteral("祝福油|a😀b"),
         QStringLiteral("物品中有 GBK 无法表示的字符：a\uFFFDb"), QStringLiteral("信息：")},
    };
    for (const char* start : {"按钮1", "按钮_预览"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(start) + ", " + c.name);
            ModalBoxCloser closer;
            ResultDialogPlayer player;
            runJob(c.directory, c.items, start);
            ASSERT_EQ(closer.boxes().size(), 1u);
            EXPECT_EQ(closer.boxes()[0].text, c.text);
            EXPECT_EQ(closer.boxes()[0].title, c.title);
            EXPECT_TRUE(player.dialogs().empty());
            EXPECT_TRUE(button()->isEnabled());
            EXPECT_TRUE(button("按钮_预览")->isEnabled());
            EXPECT_TRUE(editBox("编辑框1")->isEnabled());
            EXPECT_EQ(pane(0)->text(), QStringLiteral("准备就绪..."));
            EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(kDropTable));
        }
    }
}

// A close asked for during the run (close button or Escape) is held back until the files in progress are
// done; the run stops there, shows nothing more, and then the window closes for real.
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
    // Enough that the run is still going when the window has reacted to the close.
    constexpr int kFiles = 2000;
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
        const QString prefix = QStringLiteral("正在处理第：");
        bool sent = false;
        const auto closeOnceFar = [&] {
            const QString text = progress->text();
            if (sent || !text.startsWith(prefix) ||
                text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toInt() < kCloseAfter)
                return;
            sent = true;
            c.close(window);
        };

        ModalBoxCloser closer;
        ResultDialogPlayer player;
        typeInto(window.findChild<QLineEdit*>(QStringLiteral("编辑框1")), QString::fromStdString(tree.root()));
        typeInto(window.findChild<QLineEdit*>(QStringLiteral("编辑框2")), QStringLiteral("祝福油"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
        waitForRun(window, closeOnceFar);

        EXPECT_TRUE(sent);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(closer.boxes().empty()) << "no message box once the window is going";
        EXPECT_TRUE(player.dialogs().empty()) << "no result dialog once the window is going";
        int cleaned = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string bytes = tree.read("d/" + std::to_string(i) + ".txt");
            if (bytes == kKept) {
                ++cleaned;
            } else {
                EXPECT_EQ(hexBytes(bytes), hexBytes(kDropTable)) << i << ".txt is neither old nor new";
            }
        }
        // The job goes on while the window reacts, for a file or a few; none start after the stop.
        EXPECT_GE(cleaned, kCloseAfter);
        EXPECT_LT(cleaned, kFiles) << "files kept starting after the close";
    }
}

// 停止 ends a run as a close does, after the files in progress, but the window stays: the result says the run
// was stopped, its record ends as stopped, and an undo of that record takes every changed file back.
TEST_F(JobWindowTest, StopEndsTheRunAfterTheFilesInProgressAndUndoTakesItBack) {
    constexpr int kFiles = 2000;
    constexpr int kStopAfter = 5;
    TempTree tree;
    for (int i = 0; i < kFiles; ++i)
        tree.write("d/" + std::to_string(i) + ".txt", kDropTable);
    const QString prefix = QStringLiteral("正在处理第：");
    bool sent = false;
    const auto stopOnceFar = [&] {
        const QString text = pane(0)->text();
        if (sent || !text.startsWith(prefix) ||
            text.mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toInt() < kStopAfter)
            return;
        sent = true;
        QTest::mouseClick(button("按钮_停止"), Qt::LeftButton);
    };
    ModalBoxCloser closer;
    ResultDialogPlayer player;
    runJob(QString::fromStdString(tree.root()), QStringLiteral("祝福油"), "按钮1", stopOnceFar);

    ASSERT_TRUE(sent);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(player.dialogs().size(), 1u);
    int cleaned = 0;
    for (int i = 0; i < kFiles; ++i)
        cleaned += tree.read("d/" + std::to_string(i) + ".txt") == kKept;
    EXPECT_GE(cleaned, kStopAfter);
    EXPECT_LT(cleaned, kFiles) << "files kept starting after the stop";
    const std::vector<RunManifest> runs = listRunManifests();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ended, "stopped");
    EXPECT_EQ(runs[0].files.size(), static_cast<std::size_t>(cleaned));

    const UndoResult undone = undoRun(runs[0].name);
    EXPECT_TRUE(undone.ran) << undone.refusal;
    EXPECT_EQ(undone.restored.size(), static_cast<std::size_t>(cleaned));
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(hexBytes(tree.read("d/" + std::to_string(i) + ".txt")), hexBytes(kDropTable)) << i;
}

// A real run with an item the tree does not name asks first, with the names near it; 取消 starts nothing. A
// preview, and a run whose items are all known, ask nothing.
TEST_F(JobWindowTest, AnUnknownItemIsAskedAboutBeforeARealRun) {
    TempTree tree;
    tree.write("a.txt", kDropTable);
    const QString root = QString::fromStdString(tree.root());
    struct Case {
        const char* name;
        QString items;
        const char* start;
        QMessageBox::ButtonRole answer;
        bool asked;
        bool ran;
    };
    const Case cases[] = {
        {"cancelled", QStringLiteral("祝福由|金条"), "按钮1", QMessageBox::RejectRole, true, false},
        {"started all the same", QStringLiteral("祝福由"), "按钮1", QMessageBox::AcceptRole, true, true},
        {"a preview", QStringLiteral("祝福由"), "按钮_预览", QMessageBox::RejectRole, false, true},
        {"every item known", QStringLiteral("金条"), "按钮1", QMessageBox::RejectRole, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalBoxCloser closer(c.answer);
        ResultDialogPlayer player;
        runJob(root, c.items, c.start);
        ASSERT_EQ(closer.boxes().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(closer.boxes()[0].title, QStringLiteral("开始清理"));
            EXPECT_TRUE(closer.boxes()[0].text.startsWith(
                QStringLiteral("这些物品在爆率文件中没有找到：祝福由（是不是要找：祝福油？）")))
                << closer.boxes()[0].text.toStdString();
            EXPECT_TRUE(closer.boxes()[0].text.endsWith(QStringLiteral("\n仍要开始？")));
            EXPECT_EQ(sortedTexts(closer.boxes()[0].buttons),
                      sortedTexts({QStringLiteral("仍要开始"), QStringLiteral("取消")}));
        }
        EXPECT_EQ(player.dialogs().size(), c.ran ? 1u : 0u);
        EXPECT_TRUE(button()->isEnabled());
        if (c.ran && std::string(c.start) == "按钮_预览") {
            EXPECT_TRUE(player.dialogs()[0].summary.contains(QStringLiteral("祝福由：是不是要找：祝福油？")))
                << player.dialogs()[0].summary.toStdString();
        }
        tree.write("a.txt", kDropTable);
    }
}

// A folder that holds MonItems is asked about before a preview or a run: 改用 puts MonItems into 编辑框1 and
// runs there; 取消 starts nothing.
TEST_F(JobWindowTest, AFolderHoldingMonItemsIsAskedAbout) {
    TempTree tree;
    tree.write("Envir/MonItems/a.txt", kDropTable);
    tree.write("Envir/npc.txt", kDropTable);
    const QString envir = QString::fromStdString(tree.path("Envir"));
    {
        ModalBoxCloser closer(QMessageBox::RejectRole);
        ResultDialogPlayer player;
        runJob(envir, QStringLiteral("祝福油"), "按钮_预览");
        ASSERT_EQ(closer.boxes().size(), 1u);
        EXPECT_EQ(closer.boxes()[0].title, QStringLiteral("爆率目录"));
        EXPECT_EQ(closer.boxes()[0].text, QStringLiteral("这里有 MonItems 文件夹，要改用它吗？") + envir + "/MonItems");
        EXPECT_EQ(
            sortedTexts(closer.boxes()[0].buttons),
            sortedTexts({QStringLiteral("改用 …/MonItems"), QStringLiteral("仍用此目录"), QStringLiteral("取消")}));
        EXPECT_TRUE(player.dialogs().empty());
        EXPECT_EQ(editBox("编辑框1")->text(), envir);
    }
    ModalBoxCloser closer(QMessageBox::AcceptRole);
    ResultDialogPlayer player;
    runJob(envir, QStringLiteral("祝福油"), "按钮1");
    EXPECT_EQ(closer.boxes().size(), 1u);
    EXPECT_EQ(editBox("编辑框1")->text(), envir + "/MonItems");
    EXPECT_EQ(player.dialogs().size(), 1u);
    EXPECT_EQ(tree.read("Envir/MonItems/a.txt"), kKept);
    EXPECT_EQ(tree.read("Envir/npc.txt"), kDropTable) << "the scripts' folder was left alone";
}

// A subfolder that repeats most of the top level's drop tables is named as a likely backup before a run, with
// the offer to leave it out: taken, the run never touches it.
TEST_F(JobWindowTest, ALikelyBackupFolderCanBeLeftOut) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "B/a.txt", "B/b.txt", "B/c.txt"})
        tree.write(name, kDropTable);
    ModalBoxCloser closer(QMessageBox::AcceptRole);
    ResultDialogPlayer player;
    runJob(QString::fromStdString(tree.root()), QStringLiteral("祝福油"));
    ASSERT_EQ(closer.boxes().size(), 1u);
    EXPECT_EQ(closer.boxes()[0].text, QStringLiteral("子文件夹 B 中有 3 个与上层同名的爆率文件，可能是备份"));
    EXPECT_EQ(sortedTexts(closer.boxes()[0].buttons),
              sortedTexts({QStringLiteral("排除 B"), QStringLiteral("仍然包括"), QStringLiteral("取消")}));
    ASSERT_EQ(player.dialogs().size(), 1u);
    EXPECT_EQ(tree.read("a.txt"), kKept);
    EXPECT_EQ(tree.read("B/a.txt"), kDropTable);
    EXPECT_TRUE(player.dialogs()[0].summary.contains(QStringLiteral("已排除（未读取、未改动）：")))
        << player.dialogs()[0].summary.toStdString();
}

// Ticked, 选择框1 makes a run that cuts the matched lines out and changes no other byte; a column pasted into
// 编辑框2 lists one item a line; a note of free text is no drop table and is named apart.
TEST_F(JobWindowTest, OnlyTheMatchedLinesGoWhenTheBoxIsTicked) {
    TempTree tree;
    const std::string aligned = gbk("1/1\t\t金条\r\n1/100   祝福油\r\n 1/10  超级祝福油");
    const std::string note = gbk("本目录是怪物爆率\r\n祝福油 不再掉落\r\n");
    tree.write("a.txt", aligned);
    tree.write("说明.txt", note);
    window.findChild<QCheckBox*>(QStringLiteral("选择框1"))->setChecked(true);
    window.findChild<QCheckBox*>(QStringLiteral("标签_提示2"))->setChecked(false);
    typeInto(editBox("编辑框1"), QString::fromStdString(tree.root()));
    QLineEdit* items = editBox("编辑框2");
    typeInto(items, QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("祝福油\r\n超级祝福油\r\n"));
    QTest::keyClick(items, Qt::Key_V, Qt::ControlModifier);
    ModalBoxCloser closer;
    ResultDialogPlayer player;
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
    waitForRun(window, {});

    EXPECT_EQ(hexBytes(tree.read("a.txt")), hexBytes(gbk("1/1\t\t金条\r\n")));
    EXPECT_EQ(hexBytes(tree.read("说明.txt")), hexBytes(note));
    ASSERT_EQ(player.dialogs().size(), 1u);
    EXPECT_EQ(player.dialogs()[0].summary,
              QStringLiteral(
                  "清理完毕。\n方式：只删除匹配的行，其余内容一字不改。\n共检查 2 个文件，其中 1 个文件删除了 2 行。\n"
                  "祝福油：删除 1 行\n超级祝福油：删除 1 行"));
    EXPECT_TRUE(player.dialogs()[0].rows.contains(QStringLiteral("不像爆率文件的文件（1 个）")));
}
