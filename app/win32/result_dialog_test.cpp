// The Win32 result dialog on results made here, run modal as the program runs it and played from inside its
// loop: what it shows of each form, how it closes, an undo that cannot run, a long summary, a big run.
#include "app/win32/result_dialog.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/core/window_design.h"
#include "app/win32/win32_test_support.h"
#include "testsupport/gbk.h"

namespace {

const std::string kRecordName = "20261212-171530-123a";

// Three files checked below C:\srv\怪物: two lines of 祝福油 removed from a.txt (one of them with a tab), b.txt's
// folder not opened, and 银条 matched nothing.
JobResult smallResult(bool dryRun, bool keptRecord) {
    JobResult result;
    result.ran = true;
    result.dryRun = dryRun;
    result.fileTotal = result.fileDone = 3;
    result.items = {gbk("祝福油"), gbk("银条")};
    result.linesRemovedPerItem = {2, 0};
    result.cleaned = {{gbk("C:\\srv\\怪物\\a.txt"), {{3, 0, gbk("1/100 祝福油")}, {12, 0, gbk("1/8\t祝福油  注")}}}};
    result.leftAlone = {{gbk("C:\\srv\\怪物\\b"), LeftAloneReason::folderNotOpened, gbk("没有权限")}};
    if (keptRecord) {
        result.recordFolder = "C:\\state\\Velmora\\runs\\" + kRecordName;
        result.recordName = kRecordName;
    }
    return result;
}

void click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

TEST(Win32ResultDialogTest, ShowsEachFormOfTheResult) {
    const std::vector<std::string> rows = {
        "删除了行的文件（1 个）",     "  C:\\srv\\怪物\\a.txt（删除 2 行）",
        "    第 3 行：1/100 祝福油",  "    第 12 行：1/8    祝福油  注",  // a tab, which a row draws as a box
        "保持原样的文件（1 个）",     "  C:\\srv\\怪物\\b（无法打开目录：没有权限）",
        "未匹配任何行的物品（1 个）", "  银条"};
    std::vector<std::string> previewRows = rows;
    previewRows[0] = "将删除行的文件（1 个）";
    previewRows[1] = "  C:\\srv\\怪物\\a.txt（将删除 2 行）";
    struct Case {
        const char* name;
        bool dryRun;
        bool keptRecord;
        std::string title;
        std::string summary;
        std::vector<std::string> rows;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"cleaning with its record",
         false,
         true,
         "清理结果",
         "清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 1 个文件删除了 2 行。\n祝福油：删除 2 行\n未匹配任何行的物品：银条\n"
         "运行记录：C:\\state\\Velmora\\runs\\20261212-171530-123a\n有 1 个文件未能处理，已保持原样，见下方列表。",
         rows,
         {"打开记录文件夹", "撤销本次清理", "确定"}},
        {"cleaning without a record",
         false,
         false,
         "清理结果",
         "清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 1 个文件删除了 2 行。\n祝福油：删除 2 行\n未匹配任何行的物品：银条\n"
         "有 1 个文件未能处理，已保持原样，见下方列表。",
         rows,
         {"(打开记录文件夹)", "(撤销本次清理)", "确定"}},
        {"preview",
         true,
         false,
         "预览",
         "预览完毕。\n预览：没有写入任何文件。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 1 个文件将删除 2 行。\n祝福油：将删除 2 行\n"
         "未匹配任何行的物品：银条\n有 1 个文件未能处理，已保持原样，见下方列表。",
         previewRows,
         {"开始清理", "确定"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownDialog shown;
        ResultDialogPlayer user([&](HWND dialog) {
            shown = seeDialog(dialog);
            click(dialog, result_id::确定);
        });
        EXPECT_FALSE(showResultDialog(nullptr, smallResult(c.dryRun, c.keptRecord)));
        ASSERT_EQ(user.dialogsSeen(), 1);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.summary, c.summary);
        EXPECT_FALSE(shown.summaryScrolls);
        EXPECT_EQ(shown.rows, c.rows);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(openResultDialog(), nullptr);
    }
}

// 确定, Enter and Escape close the dialog without cleaning; only 开始清理 of a preview asks for the real run.
TEST(Win32ResultDialogTest, OnlyStartCleaningAsksForTheRealRun) {
    struct Case {
        const char* name;
        void (*press)(HWND dialog);
        bool cleanNow;
    };
    const Case cases[] = {
        {"确定", [](HWND d) { click(d, result_id::确定); }, false},
        {"Enter", [](HWND d) { pressKey(GetDlgItem(d, result_id::确定), VK_RETURN); }, false},
        {"Enter on the tree", [](HWND d) { pressKey(GetDlgItem(d, result_id::列表), VK_RETURN); }, false},
        {"Escape", [](HWND d) { pressKey(GetDlgItem(d, result_id::确定), VK_ESCAPE); }, false},
        {"the close box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
        {"开始清理", [](HWND d) { click(d, result_id::开始清理); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResultDialogPlayer user(c.press);
        EXPECT_EQ(showResultDialog(nullptr, smallResult(true, false)), c.cleanNow);
        EXPECT_EQ(user.dialogsSeen(), 1);
    }
}

// An undo asks first: 否 keeps the run as it was; 是 runs it, and one that cannot run (here: its record is gone)
// says why and leaves the button for another try.
TEST(Win32ResultDialogTest, AnUndoAsksFirstAndSaysWhyItCouldNotRun) {
    const std::string before =
        "清理完毕。\n方式：删除匹配的行，并统一空格、换行和编码。\n共检查 3 个文件，其中 1 个文件删除了 2 行。\n祝福油：删除 2 行\n未匹配任何行的物品：银条\n"
        "运行记录：C:\\state\\Velmora\\runs\\20261212-171530-123a\n有 1 个文件未能处理，已保持原样，见下方列表。";
    struct Case {
        const char* name;
        int answer;
        std::string summary;
    };
    const Case cases[] = {
        {"否", IDNO, before},
        {"是", IDYES, "找不到运行记录：" + kRecordName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxAnswerer answer(L"撤销本次清理", c.answer);
        ShownDialog shown;
        ResultDialogPlayer user([&](HWND dialog) {
            // The question is answered from inside its own loop; the dialog is seen once it has gone.
            SendMessageW(GetDlgItem(dialog, result_id::撤销), BM_CLICK, 0, 0);
            shown = seeDialog(dialog);
            click(dialog, result_id::确定);
        });
        showResultDialog(nullptr, smallResult(false, true));
        EXPECT_EQ(answer.boxesAnswered(), 1);
        EXPECT_EQ(shown.summary, c.summary);
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{"打开记录文件夹", "撤销本次清理", "确定"}));
    }
}

namespace {
std::wstring openerGot;
bool openerWorks = false;
}  // namespace

// Without a file manager to open it in (ShellExecuteW fails), the record's folder is shown in a box, so the
// user can go there.
TEST(Win32ResultDialogTest, ARecordFolderThatCannotBeOpenedIsShown) {
    struct Case {
        const char* name;
        bool works;
        int boxes;
    };
    const Case cases[] = {{"opened", true, 0}, {"no file manager", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openerGot.clear();
        openerWorks = c.works;
        setFolderOpener([](HWND, const std::wstring& folder) {
            openerGot = folder;
            return openerWorks;
        });
        BoxAnswerer answer(L"打开记录文件夹", IDOK);
        ResultDialogPlayer user([&](HWND dialog) {
            SendMessageW(GetDlgItem(dialog, result_id::打开记录文件夹), BM_CLICK, 0, 0);
            click(dialog, result_id::确定);
        });
        showResultDialog(nullptr, smallResult(false, true));
        setFolderOpener(nullptr);
        EXPECT_EQ(utf8(openerGot), "C:\\state\\Velmora\\runs\\" + kRecordName);
        EXPECT_EQ(answer.boxesAnswered(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(answer.lastText(), "无法打开文件管理器，运行记录在：\nC:\\state\\Velmora\\runs\\" + kRecordName);
        }
    }
}

// A run of many items has a summary line for each: the summary stops at its height and scrolls, and the list
// keeps its room.
TEST(Win32ResultDialogTest, ASummaryOfManyItemsScrolls) {
    JobResult result = smallResult(false, true);
    for (int i = 0; i < 200; ++i) {
        result.items.push_back(gbk("物品") + std::to_string(i));
        result.linesRemovedPerItem.push_back(1);
    }
    ShownDialog shown;
    ResultDialogPlayer user([&](HWND dialog) {
        shown = seeDialog(dialog);
        click(dialog, result_id::确定);
    });
    showResultDialog(nullptr, std::move(result));
    EXPECT_TRUE(shown.summaryScrolls);
    EXPECT_EQ(shown.summaryHeight, kResultSummaryMaximumHeight);
    EXPECT_NE(shown.summary.find("物品199：删除 1 行"), std::string::npos);
}

// A run of 10,000 files opens with their rows only; a file's lines are made when it is opened. The time to
// open and paint the dialog is printed, not judged: the machine is shared.
TEST(Win32ResultDialogTest, TenThousandFilesOpenWithTheirLinesMadeOnOpening) {
    constexpr int kFiles = 10000;
    JobResult result;
    result.ran = true;
    result.fileTotal = result.fileDone = kFiles;
    result.items = {gbk("祝福油")};
    result.linesRemovedPerItem = {3 * kFiles};
    result.cleaned.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        CleanedFile file{gbk("C:\\srv\\MonItems\\怪物") + std::to_string(i) + ".txt", {}};
        for (int line = 1; line <= 3; ++line)
            file.lines.push_back({line * 7, 0, gbk("1/100 祝福油")});
        result.cleaned.push_back(std::move(file));
    }

    const auto start = std::chrono::steady_clock::now();
    long long opened = 0;
    std::vector<std::string> lastBefore, lastAfter;
    int files = 0;
    ResultDialogPlayer user([&](HWND dialog) {
        opened =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const HWND tree = GetDlgItem(dialog, result_id::列表);
        const auto next = [tree](HTREEITEM item, WPARAM relation) { return nextTreeItem(tree, item, relation); };
        HTREEITEM last = nullptr;
        for (HTREEITEM file = next(next(nullptr, TVGN_ROOT), TVGN_CHILD); file; file = next(file, TVGN_NEXT)) {
            last = file;
            ++files;
        }
        if (last) {
            lastBefore.push_back(next(last, TVGN_CHILD) ? "lines" : "no lines");
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(last));
            for (HTREEITEM line = next(last, TVGN_CHILD); line; line = next(line, TVGN_NEXT))
                lastAfter.push_back(treeItemText(tree, line));
        }
        click(dialog, result_id::确定);
    });
    showResultDialog(nullptr, std::move(result));
    std::printf("result dialog of %d files with lines: opened and painted in %lld ms\n", kFiles, opened);
    RecordProperty("openMilliseconds", static_cast<int>(opened));
    EXPECT_EQ(files, kFiles);
    EXPECT_EQ(lastBefore, std::vector<std::string>{"no lines"}) << "lines are made on opening";
    EXPECT_EQ(lastAfter,
              (std::vector<std::string>{"第 7 行：1/100 祝福油", "第 14 行：1/100 祝福油", "第 21 行：1/100 祝福油"}));
}
