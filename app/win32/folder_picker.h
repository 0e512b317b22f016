#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The folder picker of 按钮_浏览: the system's folder dialog (IFileOpenDialog with FOS_PICKFOLDERS), titled
// kPickerTitle, owned by `owner` and opening at `start` when that names a folder. Gives the folder's path, or
// nothing when the user cancelled or the dialog could not be made. COM must be up on this thread.
std::optional<std::wstring> chooseFolder(HWND owner, std::wstring_view start);
