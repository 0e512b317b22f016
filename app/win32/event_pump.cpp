#include "app/win32/event_pump.h"

#include <windows.h>

#include "app/win32/main_window.h"

void pumpWin32Events() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
        if (message.message == WM_QUIT) {
            // Another message jumped the queue and the quit request came out after all: put it back.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        const HWND dialog = dialogWindow();
        if (dialog && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
