// The result dialog on results made here: what it shows of each form, how it closes, its record buttons, and
// how fast a big run opens.
#include "app/qt/result_dialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <string>

#include "app/core/window_design.h"
#include "app/window_test_support.h"
#include "testsupport/gbk.h"

namespace {

const std::string kRecordName = "20261212-171530-123a";

// Three files checked below /srv/怪物: two lines of 祝福油 removed from a.txt, b.txt's folder not opened, and
// 银条 matched nothing.
JobResult smallResult(bool dryRun, bool keptRecord) {
    JobResult result;
    result.ran = true;
    result.dryRun = dryRun;
    result.fileTotal = result.fileDone = 3;
    result.items = {gbk("祝福油"), gbk("银条")};
    result.linesRemovedPerItem = {2, 0};
    result.cleaned = {{gbk("/srv/怪物/a.txt"), {{3, 0, gbk("1/100 祝福油")}, {12, 0, gbk("1/8 祝福油  <b>注</b>")}}}};
    result.leftAlone = {{gbk("/srv/怪物/b.txt"), LeftAloneReason::folderNotOpened, gbk("没有权限")}};
    if (keptRecord) {
        result.recordFolder = "/state/velmora/runs/" + kRecordName;
        result.recordName = kRecordName;
    }
    return result;
}

// Catches what QDesktopServices would hand to the file manager.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

TEST(ResultDialogTest, ShowsEachFormOfTheResult) {
    const QStringList rows = {
        QStringLiteral("删除了行的文件（1 个）"),     QStringLiteral("  /srv/怪物/a.txt（删除 2 行）"),
        QStringLiteral("    第 3 行：1/100 祝福油"),  QStringLiteral("    第 12 行：1/8 祝福油  <b>注</b>"),
        QStringLiteral("保持原样的文件（1 个）"),     QStringLiteral("  /srv/怪物/b.txt（无法打开目录：没有权限）"),
        QStringLiteral("未匹配任何行的物品（1 个）"), QStringLiteral("  银条")};
    QStringList previewRows = rows;
    previewRows[0] = QStringLiteral("将删除行的文件（1 个）");
    previewRows[1] = QStringLiteral("  /srv/怪物/a.txt（将删除 2 行）");
    struct Case {
        const char* name;
        bool dryRun;
        bool keptRecord;
        QString title;
        QString summary;
        QStringList rows;
        QStringList buttons;
    };
    const Case cases[] = {
        {"cleaning with its record",
         false,
         true,
         QStringLiteral("清理结果"),
         QStringLiteral("清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 1 个文件删除了 2 行。\n祝福油：删除 2 行\n"
                        "未匹配任何行的物品：银条\n运行记录：/state/velmora/runs/20261212-171530-123a\n"
                        "有 1 个文件未能处理，已保持原样，见下方列表。"),
         rows,
         {QStringLiteral("打开记录文件夹"), QStringLiteral("撤销本次清理"), QStringLiteral("确定")}},
        {"cleaning without a record",
         false,
         false,
         QStringLiteral("清理结果"),
         QStringLiteral("清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 1 个文件删除了 2 行。\n祝福油：删除 2 行\n"
                        "未匹配任何行的物品：银条\n有 1 个文件未能处理，已保持原样，见下方列表。"),
         rows,
         {QStringLiteral("(打开记录文件夹)"), QStringLiteral("(撤销本次清理)"), QStringLiteral("确定")}},
        {"preview",
         true,
         false,
         QStringLiteral("预览"),
         QStringLiteral("预览完毕。\n预览：没有写入任何文件。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 1 个文件将删除 2 行。\n"
                        "祝福油：将删除 2 行\n"
                        "未匹配任何行的物品：银条\n有 1 个文件未能处理，已保持原样，见下方列表。"),
         previewRows,
         {QStringLiteral("开始清理"), QStringLiteral("确定")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultDialog dialog(smallResult(c.dryRun, c.keptRecord), nullptr);
        const ShownDialog shown = seeDialog(dialog);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.summary, c.summary);
        EXPECT_EQ(shown.rows, c.rows);
        EXPECT_EQ(shown.redRows, (QStringList{c.rows[6], c.rows[7]}));
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_TRUE(dialog.isModal());
        EXPECT_TRUE(dialog.isSizeGripEnabled());
    }
}

// 确定, Enter and Escape close the dialog; none of them, in a preview, starts the real run.
TEST(ResultDialogTest, OkEnterAndEscapeCloseItWithoutCleaning) {
    struct Case {
        const char* name;
        std::function<void(ResultDialog&)> press;
    };
    const Case cases[] = {
        {"确定", [](ResultDialog& d) { clickDialogButton(d, "按钮_确定"); }},
        {"Enter", [](ResultDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"Escape", [](ResultDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const bool dryRun : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dryRun ? ", preview" : ""));
            ResultDialog dialog(smallResult(dryRun, true), nullptr);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            c.press(dialog);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_FALSE(dialog.startCleaningChosen());
        }
    }
}

TEST(ResultDialogTest, OpenRecordFolderHandsTheRunsFolderToTheFileManager) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    ResultDialog dialog(smallResult(false, true), nullptr);
    clickDialogButton(dialog, "按钮_打开记录文件夹");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/state/velmora/runs/") +
                                                              QString::fromStdString(kRecordName))});
}

namespace {
QStringList openerGot;
bool openerWorks = false;
}  // namespace

// Without a file manager to open it in, the record's folder is shown in a box, so the user can go there.
TEST(ResultDialogTest, ARecordFolderThatCannotBeOpenedIsShown) {
    const QString folder = QStringLiteral("/state/velmora/runs/") + QString::fromStdString(kRecordName);
    struct Case {
        const char* name;
        bool works;
        std::vector<QString> boxTexts;
    };
    const Case cases[] = {
        {"opened", true, {}},
        {"no file manager", false, {QStringLiteral("无法打开文件管理器，运行记录在：\n") + folder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openerGot.clear();
        openerWorks = c.works;
        setFolderOpener([](const QString& f) {
            openerGot.append(f);
            return openerWorks;
        });
        ModalBoxCloser closer;
        ResultDialog dialog(smallResult(false, true), nullptr);
        clickDialogButton(dialog, "按钮_打开记录文件夹");
        setFolderOpener(nullptr);
        EXPECT_EQ(openerGot, QStringList{folder});
        std::vector<QString> texts;
        for (const ShownBox& box : closer.boxes()) {
            texts.push_back(box.text);
            EXPECT_EQ(box.title, QStringLiteral("打开记录文件夹"));
        }
        EXPECT_EQ(texts, c.boxTexts);
    }
}

// An undo that cannot run (here: its record is gone) says why and leaves the button for another try.
TEST(ResultDialogTest, AnUndoThatCannotRunSaysWhy) {
    ModalBoxCloser closer;
    ResultDialog dialog(smallResult(false, true), nullptr);
    clickDialogButton(dialog, "按钮_撤销");
    ASSERT_EQ(closer.boxes().size(), 1u);
    const ShownDialog shown = seeDialog(dialog);
    EXPECT_EQ(shown.summary, QStringLiteral("找不到运行记录：") + QString::fromStdString(kRecordName));
    EXPECT_TRUE(shown.buttons.contains(QStringLiteral("撤销本次清理")));
}

// A run of many items has a summary line for each; the dialog still opens at its own size, the summary
// scrolling, rather than grow past the screen.
TEST(ResultDialogTest, ASummaryOfManyItemsScrolls) {
    JobResult result = smallResult(false, true);
    for (int i = 0; i < 200; ++i) {
        result.items.push_back(gbk("物品") + std::to_string(i));
        result.linesRemovedPerItem.push_back(1);
    }
    ResultDialog dialog(std::move(result), nullptr);
    EXPECT_LE(dialog.minimumSizeHint().height(), kResultHeight);
    EXPECT_TRUE(seeDialog(dialog).summary.contains(QStringLiteral("物品199：删除 1 行")));
}

// A run of 10,000 files opens with their rows only; a file's lines are made when it is opened. The time to
// open and paint the dialog is printed, not judged: the machine is shared.
TEST(ResultDialogTest, TenThousandFilesOpenWithTheirLinesMadeOnOpening) {
    constexpr int kFiles = 10000;
    JobResult result;
    result.ran = true;
    result.fileTotal = result.fileDone = kFiles;
    result.items = {gbk("祝福油")};
    result.linesRemovedPerItem = {3 * kFiles};
    result.cleaned.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        CleanedFile file{gbk("/srv/MonItems/怪物") + std::to_string(i) + ".txt", {}};
        for (int line = 1; line <= 3; ++line)
            file.lines.push_back({line * 7, 0, gbk("1/100 祝福油")});
        result.cleaned.push_back(std::move(file));
    }

    QElapsedTimer clock;
    clock.start();
    ResultDialog dialog(std::move(result), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    const qint64 opened = clock.elapsed();
    std::printf("result dialog of %d files with lines: opened and painted in %lld ms\n", kFiles,
                static_cast<long long>(opened));
    RecordProperty("openMilliseconds", static_cast<int>(opened));

    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("结果_列表"));
    QTreeWidgetItem* group = list->topLevelItem(0);
    ASSERT_EQ(group->childCount(), kFiles);
    QTreeWidgetItem* last = group->child(kFiles - 1);
    EXPECT_EQ(last->childCount(), 0) << "lines are made on opening";
    last->setExpanded(true);
    ASSERT_EQ(last->childCount(), 3);
    EXPECT_EQ(last->child(2)->text(0), QStringLiteral("第 21 行：1/100 祝福油"));
}

#include "result_dialog_test.moc"
