#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/window_core.h"

class ItemPopup;

// The one window, built from the design table (app/core/window_design.h): two labelled edit boxes, the folder
// button, two hint lines, 预览 and 开始清理 with the backup switch, the row of 选择框1, 更多操作… (the operations
// window, app/win32/operations_dialog.h) and 历史记录 (the kept runs, app/win32/history_dialog.h), and the two-pane status bar 状态条1, each control at its design place under
// its control_id in a client area of exactly 462 × 259. At start, a last cleaning run that was interrupted and
// not taken back is named in pane 0 (interruptedNotice) until a run's text replaces it; a click on the pane
// opens the history on that run. A folder dropped on it fills 编辑框1; the boxes and 选择框1 start with the last inputs
// of a run (HKCU\Software\Velmora), else the design's. A column pasted into 编辑框2 arrives whole, line breaks and all.
class MainWindow final : private WindowShell {
public:
    MainWindow();
    ~MainWindow();
    // Builds the window and its controls, hidden; false when Windows refuses any of them.
    bool create();
    // Moves the frame's top-left corner to centredPosition() of the primary screen's full size and shows it.
    void showCentred();
    HWND handle() const { return window_; }
    // Whether a run (its job on its own thread) is going on.
    bool running() const { return run_->running(); }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool createControls(HINSTANCE instance);
    HFONT fontOfSize(int pixelSize);
    void startJob(bool dryRun);
    // While a run goes on the close is held back (WindowRun::mayCloseNow): the job is asked to stop after the
    // files in progress, and the window is closed once it has. Otherwise the window goes at once, and an open
    // result dialog with it.
    void close();
    void pickFolder();
    // The history, on the run `selected` (else the newest); nothing during a run.
    void openHistory(const std::string& selected);
    // The operations window (app/win32/operations_dialog.h), its directory taken from 编辑框1; nothing during a run.
    void openOperations();
    // Names the interrupted last run in pane 0, or takes the notice back once that run is no longer one.
    void showNotice();
    void dropFiles(HDROP drop);
    // Puts `directory` into 编辑框1, caret at its end, and gives the box the focus; nothing during a run.
    void fillDirectory(const std::wstring& directory);
    // A control losing the focus by being disabled hands it to the window, which still takes Escape.
    void disable(HWND child, bool disabled);

    // WindowShell
    std::u16string boxText(bool directory) override;
    void enableControl(int id, bool enabled) override;
    bool ticked(int id) override;
    void rememberInputs() override;
    void setStatusText(std::u16string_view text) override;
    void showMessage(std::u16string_view text, std::u16string_view caption) override;
    int ask(std::u16string_view text, std::u16string_view caption, const std::vector<std::u16string>& buttons) override;
    void setDirectoryText(std::u16string_view text) override;
    bool showResult(JobResult result) override;
    void closeNow() override;
    void wake() override;

    HWND window_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND lastFocus_ = nullptr;
    HWND focusBeforeRun_ = nullptr;  // given back when the run's controls are enabled again
    HFONT guiFont_ = nullptr;
    std::vector<std::pair<int, HFONT>> ownFonts_;  // by character height, deleted with the window
    HICON icon_ = nullptr;
    std::unique_ptr<ItemPopup> itemPopup_;  // the tree's items offered under 编辑框2
    std::string noticeRun_;      // the run pane 0 names, until a run's text replaces it
    HWND wakeTarget_ = nullptr;  // window_ as created, for the job's thread: set before any run, then only read
    // Last: gone first, so that a run still going ends while the window's parts are all there.
    std::unique_ptr<WindowRun> run_;
};

// The message that the job's thread posts to the window when it has news (WindowRun::takeNews).
constexpr UINT kRunNewsMessage = WM_APP + 1;

// A box with `text`, one OK button, no icon and no owner, modal for the whole program, titled `title` or
// "信息：" when `title` is empty. Returns when the user has closed it.
void showMessageBox(const std::wstring& text, const std::wstring& title);

// The window whose dialog keys (Tab, Shift+Tab, Escape, Enter) the message loop pre-translates.
HWND dialogWindow();

// A design text (app/core/window_design.h) for the W functions: wchar_t holds UTF-16 on Windows.
inline const wchar_t* designText(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

inline std::wstring wideText(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}
