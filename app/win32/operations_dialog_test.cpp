// The Win32 operations window, opened from 更多操作… of the main window and driven as a user drives it: a look
// run from it, its result read in the result dialog.
#include "app/win32/operations_dialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/operations_view.h"
#include "app/core/window_design.h"
#include "app/win32/result_dialog.h"
#include "app/win32/win32_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/paradox_writer.h"
#include "testsupport/temp_tree.h"

namespace {

// Calls `act` on the operations window once it is up, from inside its modal loop, each time it is in front
// with no run going on (no result dialog open, 预览 not greyed out) until `act` gives false.
class OperationsPlayer {
public:
    explicit OperationsPlayer(std::function<bool(HWND dialog)> act) : act_(std::move(act)) {
        player_ = this;
        timer_ = SetTimer(nullptr, 0, 20, tick);
    }
    ~OperationsPlayer() {
        KillTimer(nullptr, timer_);
        player_ = nullptr;
    }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        if (!player_ || !player_->going_) return;
        const HWND dialog = openOperationsDialog();
        if (!dialog || openResultDialog() || !IsWindowVisible(dialog) ||
            !IsWindowEnabled(GetDlgItem(dialog, operations_id::按钮_操作预览)))
            return;
        player_->going_ = false;  // an act may run a loop of its own, in which this timer ticks again
        const bool more = player_->act_(dialog);
        if (player_) player_->going_ = more;
    }

    static inline OperationsPlayer* player_ = nullptr;
    std::function<bool(HWND)> act_;
    UINT_PTR timer_ = 0;
    bool going_ = true;
};

// A click handled before this returns: a run it starts is going on by then.
void click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void choose(HWND dialog, int index) {
    const HWND chooser = GetDlgItem(dialog, operations_id::选择框_操作);
    SendMessageW(chooser, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(operations_id::选择框_操作, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(chooser));
}

bool visible(HWND dialog, int id) {
    return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// 更多操作… opens the window on the main window's directory; 查找 there lists each item's lines as
// "monster:line: text" and names the item found nowhere; nothing is written.
TEST(Win32OperationsWindow, OpensFromTheMainWindowAndFinds) {
    TempTree tree;
    const std::string table = gbk("1/100 祝福油\r\n1/50 金条\r\n;1/2 祝福油\r\n1/9 祝福油 2\r\n");
    tree.write("鸡.txt", table);
    auto window = std::make_unique<MainWindow>();
    ASSERT_TRUE(window->create());
    window->showCentred();
    SetWindowTextW(GetDlgItem(window->handle(), control_id::编辑框1), wide(tree.root()).c_str());

    std::string directoryShown;
    std::vector<bool> shownForFind;  // 编辑框_框1, 编辑框_框2, 按钮_操作执行
    std::vector<bool> shownForRename;
    int steps = 0;
    OperationsPlayer user([&](HWND dialog) {
        if (steps++ == 0) {
            directoryShown = windowTextOf(GetDlgItem(dialog, operations_id::编辑框_目录));
            choose(dialog, 1);  // 替换物品
            shownForRename = {visible(dialog, operations_id::编辑框_框1), visible(dialog, operations_id::编辑框_框2),
                              visible(dialog, operations_id::按钮_操作执行)};
            choose(dialog, 0);  // 查找
            shownForFind = {visible(dialog, operations_id::编辑框_框1), visible(dialog, operations_id::编辑框_框2),
                            visible(dialog, operations_id::按钮_操作执行)};
            SetWindowTextW(GetDlgItem(dialog, operations_id::编辑框_框1), L"祝福油|银条");
            click(dialog, operations_id::按钮_操作预览);
            return true;
        }
        click(dialog, operations_id::按钮_操作关闭);
        return false;
    });
    std::vector<ShownDialog> dialogs;
    ResultDialogPlayer results([&](HWND dialog) {
        dialogs.push_back(seeDialog(dialog));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(result_id::确定, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, result_id::确定)));
    });
    SendMessageW(GetDlgItem(window->handle(), control_id::按钮_更多操作), BM_CLICK, 0, 0);

    EXPECT_EQ(openOperationsDialog(), nullptr);
    EXPECT_EQ(directoryShown, tree.root());
    EXPECT_EQ(shownForRename, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(shownForFind, (std::vector<bool>{true, false, false}));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "查找结果");
    EXPECT_EQ(dialogs[0].summary, "查找完毕。\n共查找 1 个文件，其中 1 个文件有 2 行。\n没有找到的物品：银条");
    EXPECT_EQ(dialogs[0].rows, (std::vector<std::string>{"祝福油：找到 2 行", "  鸡:1: 1/100 祝福油",
                                                         "  鸡:4: 1/9 祝福油 2", "没有找到的物品（1 个）", "  银条"}));
    EXPECT_EQ(dialogs[0].buttons, std::vector<std::string>{"确定"});
    EXPECT_EQ(tree.read("鸡.txt"), table);

    DestroyWindow(window->handle());
    window.reset();
    drainMessages();
}

bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A check that found an item the item table lacks offers its fixes: 改名… turns the window to 替换物品 with the
// item as 原物品 and 新物品 empty; 预览删除 previews the removal (the dead line listed, nothing written), and the
// preview's 开始清理 runs that removal, not the check again: only the dead line goes, every other byte kept.
TEST(Win32OperationsWindow, ACheckOffersTheRenameAndThePreviewedRemovalOfAMissingItem) {
    TempTree tree;
    ParadoxTableShape shape;
    shape.names = {gbk("金条")};
    tree.write("DB/StdItems.DB", paradoxTable(shape));
    const std::string chicken = gbk("1/50  金条\n1/100 祝福由\n1/9 金条 2");
    tree.write("MonItems/鸡.txt", chicken);
    auto window = std::make_unique<MainWindow>();
    ASSERT_TRUE(window->create());
    window->showCentred();
    SetWindowTextW(GetDlgItem(window->handle(), control_id::编辑框1), wide(tree.path("MonItems")).c_str());

    const int check = static_cast<int>(operationIndex(Operation::check));
    LRESULT chosenForRename = -1;
    std::string oldName, newName;
    int steps = 0;
    OperationsPlayer user([&](HWND dialog) {
        switch (steps++) {
            case 0:
                choose(dialog, static_cast<int>(operationIndex(Operation::rate)));
                SetWindowTextW(GetDlgItem(dialog, operations_id::编辑框_框2), L"x10");
                choose(dialog, check);
                click(dialog, operations_id::按钮_操作预览);
                return true;
            case 1:  // after 改名…
                chosenForRename = SendDlgItemMessageW(dialog, operations_id::选择框_操作, CB_GETCURSEL, 0, 0);
                oldName = windowTextOf(GetDlgItem(dialog, operations_id::编辑框_框1));
                newName = windowTextOf(GetDlgItem(dialog, operations_id::编辑框_框2));
                choose(dialog, check);
                click(dialog, operations_id::按钮_操作预览);
                return true;
            default:
                click(dialog, operations_id::按钮_操作关闭);
                return false;
        }
    });
    std::vector<ShownDialog> dialogs;
    std::string duringPreview;
    ResultDialogPlayer results([&](HWND dialog) {
        dialogs.push_back(seeDialog(dialog));
        int button = result_id::确定;
        if (dialogs.size() == 1) button = result_id::改名;
        if (dialogs.size() == 2) button = result_id::预览删除;
        if (dialogs.size() == 3) {
            duringPreview = tree.read("MonItems/鸡.txt");
            button = result_id::开始清理;
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    });
    SendMessageW(GetDlgItem(window->handle(), control_id::按钮_更多操作), BM_CLICK, 0, 0);

    EXPECT_EQ(openOperationsDialog(), nullptr);
    EXPECT_EQ(chosenForRename, static_cast<LRESULT>(operationIndex(Operation::rename)));
    EXPECT_EQ(oldName, "祝福由");
    EXPECT_EQ(newName, "");
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].title, "检查结果");
    EXPECT_EQ(dialogs[0].rows, (std::vector<std::string>{"不在物品库中：祝福由（1 行）", "  鸡:2: 1/100 祝福由"}));
    EXPECT_EQ(dialogs[0].buttons, (std::vector<std::string>{"预览删除", "改名…", "确定"}));
    EXPECT_EQ(dialogs[2].title, "预览");
    EXPECT_TRUE(has(dialogs[2].rows, "    第 2 行：1/100 祝福由"));
    EXPECT_TRUE(has(dialogs[2].buttons, "开始清理"));
    EXPECT_EQ(duringPreview, chicken);
    EXPECT_EQ(dialogs[3].title, "清理结果");
    EXPECT_TRUE(has(dialogs[3].buttons, "撤销本次清理"));
    EXPECT_EQ(tree.read("MonItems/鸡.txt"), gbk("1/50  金条\n1/9 金条 2"));

    DestroyWindow(window->handle());
    window.reset();
    drainMessages();
}

}  // namespace
