#pragma once

#include <windows.h>

#include <string>

// The operations window (app/core/operations_view.h) drawn with Win32: a dialog modal for `owner`, its child
// windows at their design places under their operations_id, its client area kOperationsWidth ×
// kOperationsHeight. The directory starts as `directory`. A run goes on a thread of its own through WindowRun,
// its progress in 标签_进度, its result in the result dialog; 关闭 (or Escape, or the close box) during a run
// asks it to stop and closes the window once it has. A check's result that names items the item table lacks
// goes on from its buttons: 预览删除 previews their removal (the preview offers the real run), 改名… turns the
// window to 替换物品 with the first of them as 原物品. Returns when the window has closed.
void showOperationsDialog(HWND owner, const std::wstring& directory);

// The operations window open now, or nullptr.
HWND openOperationsDialog();

// Closes the operations window open now, at once: a run there is stopped after its files in progress and
// waited for. Nothing when none is open.
void closeOperationsDialog();
