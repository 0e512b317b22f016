/*
 * Opens the shell's file-open dialog in folder mode and, when the typed start names a folder,
 * opens it there. It shows the dialog modally and turns the chosen shell item into a file-system
 * path. Released holds each COM pointer, so every early return releases what was acquired up to
 * that point.
 */
#include "app/win32/folder_picker.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "app/win32/main_window.h"
#include "app/core/window_design.h"

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

}  // namespace

std::optional<std::wstring> chooseFolder(HWND owner, std::wstring_view start) {
    Released<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.p->GetOptions(&options);
    // The options read back are kept, and folder picking, file-system items only, existing paths
    // only and no change of current directory are added.
    dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    dialog.p->SetTitle(designText(kPickerTitle));

    // Opens where the box points, when that is a folder; otherwise where the system last left it.
    const std::wstring typed(start);
    const DWORD attributes = typed.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(typed.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        wchar_t full[MAX_PATH * 4];
        // The path is resolved against the current directory. A result of buffer size or more
        // means the buffer was too small, so the start folder is skipped.
        const DWORD n = GetFullPathNameW(typed.c_str(), MAX_PATH * 4, full, nullptr);
        Released<IShellItem> folder;
        if (n > 0 && n < MAX_PATH * 4 && SUCCEEDED(SHCreateItemFromParsingName(full, nullptr, IID_PPV_ARGS(&folder.p))))
            dialog.p->SetFolder(folder.p);
    }

    if (FAILED(dialog.p->Show(owner))) return std::nullopt;  // cancelled too
    Released<IShellItem> chosen;
    if (FAILED(dialog.p->GetResult(&chosen.p))) return std::nullopt;
    wchar_t* path = nullptr;
    if (FAILED(chosen.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
    std::wstring result(path);
    // The name was allocated by COM, so it is copied first and then freed with CoTaskMemFree.
    CoTaskMemFree(path);
    return result;
}
