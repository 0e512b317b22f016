#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "clean/window_ops.h"

// The window's controls by their design names, as the numbers Windows identifies child windows by.
namespace control_id {
enum : int {
    标签_怪物目录 = 101,
    编辑框1,
    标签_清理物品,
    编辑框2,
    标签_提示,
    标签_提示3,
    按钮1,
    标签_提示2,
    状态条1,
};
}  // namespace control_id

// The one window: two labelled edit boxes, two hint lines, the start button with its warning and the
// two-pane status bar, each control at its design place in a client area of exactly 462 × 227.
class MainWindow final : public WindowOps {
public:
    // Builds the window and its controls, hidden; false when Windows refuses any of them.
    bool create();
    // Moves the frame's top-left corner to centredPosition() of the primary screen's full size and shows it.
    void showCentred();
    HWND handle() const { return window_; }

    // The operations the job uses. Texts are GBK; Windows gets UTF-16.
    std::string editBoxText(Control box) override;
    void setDisabled(Control control, bool disabled) override;
    void setStatusText(int pane, std::string_view text) override;
    // Does nothing once a close has been asked for: the window is about to go and nobody would see it.
    void messageBox(std::string_view text, std::string_view caption) override;
    bool closeRequested() override { return closeRequested_; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void startJob();
    // While a job runs the close is held back: the job is told and stops after the file in progress, and the
    // window goes when the job's handler has returned. Otherwise it goes at once.
    void close();

    HWND window_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND lastFocus_ = nullptr;
    HFONT guiFont_ = nullptr;
    HFONT warningFont_ = nullptr;
    HICON icon_ = nullptr;
    bool jobRunning_ = false;
    bool closeRequested_ = false;
};

// A box with `text`, one OK button, no icon and no owner, modal for the whole program, titled `title` or
// "信息：" when `title` is empty. Returns when the user has closed it.
void showMessageBox(const std::wstring& text, const std::wstring& title);

// The window whose dialog keys (Tab, Shift+Tab, Escape, Enter) the message loop and the pump pre-translate.
HWND dialogWindow();
