// The Win32 operations window, opened from 更多操作… of the main window and driven as a user drives it: a look
// run from it, its result read in the result dialog.
#include "app/win32/operations_dialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/operations_view.h"
#include "app/core/window_design.h"
#include "app/win32/result_dialog.h"
#include "app/win32/win32_test_support.h"
#include "testsupport/gbk.h"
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

}  // namespace
