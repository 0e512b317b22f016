#pragma once

#include <windows.h>

#include <string>

// The kept runs, newest first, drawing the model of app/core/history_view.h: resizable, titled "历史记录", a
// list of one row per run in the columns of kHistoryHeadings. Buttons: 查看 (and a double-click) shows the run
// in the result dialog, as after the run, with its removed lines (an undo run: what it put back, in a box);
// 撤销 asks first, then takes the run back and shows what the undo did; 打开记录文件夹 opens the run's record
// folder (without a file manager its path shows in a box); 关闭 (and Escape) closes. The list is read again
// after each undo, its row kept chosen.

// The dialog's child windows, by their ids.
namespace history_id {
enum : int {
    列表 = 301,  // the list view
    查看,
    撤销,
    打开记录文件夹,
    关闭 = IDCANCEL,
};
}  // namespace history_id

// Shows the dialog, modal for `owner`, on the run `selected` (else the newest), and waits until it is closed.
void showHistoryDialog(HWND owner, const std::string& selected);

// The history dialog open now, or nullptr.
HWND openHistoryDialog();
