#include <windows.h>

#include <objbase.h>

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/main_window.h"
#include "app/win32/main_window.h"
#include "app/core/window_core.h"
#include "app/core/window_design.h"

namespace {

void showFatalError(std::u16string_view text) {
    const std::wstring wide = wideText(text);
    MessageBoxW(nullptr, wide.c_str(), designText(kWindowTitle), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Builds the window, centres and shows it, and runs the message loop until it closes; nothing when the
// window or one of its controls could not be made.
std::optional<int> runWindow() {
    std::unique_ptr<MainWindow> window(new (std::nothrow) MainWindow);
    if (!window) return std::nullopt;
    if (!window->create()) {
        if (window->handle()) DestroyWindow(window->handle());
        // The quit request that destroying the window posted is not this program's end.
        MSG quit;
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        return std::nullopt;
    }
    window->showCentred();

    MSG message{};
    for (BOOL got; (got = GetMessageW(&message, nullptr, 0, 0)) != 0;) {
        if (got == -1) break;
        const HWND dialog = dialogWindow();
        if (dialog && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

}  // namespace

int runProgram(int, char**) {
    // The folder picker is a COM object of the shell, which wants a single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const int status = runWindowProgram({showFatalError, runWindow});
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}

std::filesystem::path programFolder() {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) return {};
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    return std::filesystem::path(program).parent_path();
}
