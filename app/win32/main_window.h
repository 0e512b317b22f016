#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/window_core.h"
#include "clean/window_ops.h"

// The one window, built from the design table (app/window_design.h): two labelled edit boxes, the folder
// button, two hint lines, 预览 and 开始清理 with the backup switch, and the two-pane status bar 状态条1, each
// control at its design place under its control_id in a client area of exactly 462 × 227. A folder dropped
// on it fills 编辑框1; the boxes start with the last inputs of a run (HKCU\Software\Velmora), else the
// design's texts.
class MainWindow final : public WindowOps, private WindowShell {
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
    bool closeRequested() override { return jobState_.closeRequested; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool createControls(HINSTANCE instance);
    HFONT fontOfSize(int pixelSize);
    void startJob(bool dryRun);
    // While a job runs the close is held back (mayCloseNow): the job is told and stops after the file in
    // progress, and runFromWindow closes the window once the job's handler has returned. Otherwise the window
    // goes at once, and an open result dialog with it.
    void close();
    void pickFolder();
    void dropFiles(HDROP drop);
    // Puts `directory` into 编辑框1, caret at its end, and gives the box the focus; nothing during a run.
    void fillDirectory(const std::wstring& directory);
    // A control losing the focus by being disabled hands it to the window, which still takes Escape.
    void disable(HWND child, bool disabled);

    // WindowShell
    WindowOps& windowOps() override { return *this; }
    void enableControl(int id, bool enabled) override;
    bool keepRecord() override;
    void rememberInputs() override;
    bool showResult(JobResult result) override;
    void closeNow() override;

    HWND window_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND lastFocus_ = nullptr;
    HWND focusBeforeRun_ = nullptr;  // given back when the run's controls are enabled again
    HFONT guiFont_ = nullptr;
    std::vector<std::pair<int, HFONT>> ownFonts_;  // by character height, deleted with the window
    HICON icon_ = nullptr;
    WindowJobState jobState_;
};

// A box with `text`, one OK button, no icon and no owner, modal for the whole program, titled `title` or
// "信息：" when `title` is empty. Returns when the user has closed it.
void showMessageBox(const std::wstring& text, const std::wstring& title);

// The window whose dialog keys (Tab, Shift+Tab, Escape, Enter) the message loop and the pump pre-translate.
HWND dialogWindow();

// A design text (app/window_design.h) for the W functions: wchar_t holds UTF-16 on Windows.
inline const wchar_t* designText(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

inline std::wstring wideText(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}
