#include <windows.h>

#include <memory>
#include <new>
#include <string>

#include "app/exit_actions.h"
#include "app/main_window.h"
#include "app/win32/event_pump.h"
#include "app/win32/main_window.h"
#include "clean/job_state.h"
#include "sys/codepage.h"
#include "sys/event_pump.h"
#include "text/text_buffer.h"

namespace {

// Relative directories typed into 编辑框1 are looked up beside the program, wherever it was started from.
void enterProgramDirectory() {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) return;
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    program.erase(program.find_last_of(L"\\/") + 1);
    SetCurrentDirectoryW(program.c_str());
}

void showFatalError(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), L"Velmora", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace

WindowPosition centredPosition(int screenWidth, int screenHeight) {
    return {(screenWidth - kWindowWidth) / 2, (screenHeight - kWindowHeight) / 2};
}

int runProgram(int, char**) {
    enterProgramDirectory();
    if (!gbkConversionAvailable()) {
        showFatalError(L"本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。");
        return -1;
    }
    if (!createItemKeys()) {
        showFatalError(L"内存不足：无法分配 " + std::to_wstring(sizeof(TextBuffer)) + L" 字节。");
        return -1;
    }
    addExitAction(releaseItemKeys);
    setEventPump(pumpWin32Events);

    auto window = std::make_unique<MainWindow>();
    if (!window->create()) {
        if (window->handle()) DestroyWindow(window->handle());
        showFatalError(L"载入启动窗口失败。");
        setEventPump(nullptr);
        runExitActions();
        return -1;
    }
    window->showCentred();

    MSG message;
    int status = 0;
    for (BOOL got; (got = GetMessageW(&message, nullptr, 0, 0)) != 0;) {
        if (got == -1) break;
        const HWND dialog = dialogWindow();
        if (dialog && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (message.message == WM_QUIT) status = static_cast<int>(message.wParam);
    setEventPump(nullptr);
    runExitActions();
    return status;
}
