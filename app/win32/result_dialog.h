#pragma once

#include <windows.h>

#include <string>

#include "app/core/result_view.h"
#include "clean/job.h"

// What a run did, in place of the final message box: resizable, titled "清理结果" ("预览" for a dry run), drawing
// the model of app/core/result_view.h. At the top the summary (scrolling beyond kResultSummaryMaximumHeight); below
// it a tree of the files with lines removed, each opening to its removed lines with their numbers, the files
// left as they were with their reasons, the files that are no drop tables, and the items that matched nothing,
// in red. Buttons: 确定 (Enter and Escape close too); after a real run 打开记录文件夹 (disabled without a record;
// without a file manager it shows the folder's path in a box) and 撤销本次清理, which asks first and then shows
// what the undo did; in a preview 开始清理, which closes the dialog to run the real job.

// The dialog's child windows, by their ids.
namespace result_id {
enum : int {
    摘要 = 201,  // the summary, a read-only edit box
    列表,        // the tree
    打开记录文件夹,
    撤销,
    开始清理,
    预览删除,
    改名,
    确定 = IDOK,
};
}  // namespace result_id

// Hands `folder` to the file manager for 打开记录文件夹; false when none could be started.
using FolderOpener = bool (*)(HWND owner, const std::wstring& folder);

// Replaces the opener (ShellExecuteW "open") for the rest of the program; nullptr restores it. Tests put one
// here that fails, as a system without a file manager does.
void setFolderOpener(FolderOpener opener);

// Hands `folder` to the opener set, else to the file manager (ShellExecuteW "open"); false when none could be
// started.
bool openFolder(HWND owner, const std::wstring& folder);

// Shows the dialog, modal for `owner`, and waits until it is closed: true when 开始清理 was chosen.
bool showResultDialog(HWND owner, JobResult result);

// The same for a look's or a check's model (查找结果, 检查结果): its rows at once, 确定, and for a check that
// found items the item table lacks 预览删除 and 改名…. Gives the button that closed it.
ResultChoice showResultDialog(HWND owner, const ResultModel& model);

// The result dialog open now, or nullptr.
HWND openResultDialog();
