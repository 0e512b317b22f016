#include "app/win32/main_window.h"

#include <commctrl.h>

#include "app/main_window.h"
#include "clean/start.h"
#include "sys/codepage.h"
#include "velmora_version.h"

namespace {

constexpr int kClientWidth = 462;
constexpr int kClientHeight = 227;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr COLORREF kTeal = RGB(0, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr wchar_t kClassName[] = L"VelmoraMainWindow";
constexpr int kIconResource = 1;

HWND dialog = nullptr;

std::wstring fromGbk(std::string_view text) {
    const std::u16string units = gbkToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

// What the user typed, in GBK; a character GBK cannot hold becomes FF, which the job refuses rather than
// take for "?".
std::string toGbk(const std::wstring& text) {
    return utf16ToGbk(std::u16string(text.begin(), text.end()), '\xFF');
}

struct ControlDesign {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    int x, y, width, height;
    DWORD style;
    DWORD exStyle;
};

// One line, left-aligned and vertically centred, "&" and "|" shown as they are.
constexpr DWORD kLabel = SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
constexpr DWORD kEditBox = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;

const ControlDesign kControls[] = {
    {control_id::标签_怪物目录, L"STATIC", L"爆率目录", 8, 8, 56, 24, kLabel, 0},
    {control_id::编辑框1, L"EDIT", L"D:\\MirServer\\Mir200\\Envir\\MonItems", 68, 8, 376, 24, kEditBox,
     WS_EX_CLIENTEDGE},
    {control_id::标签_清理物品, L"STATIC", L"清理物品", 8, 48, 56, 24, kLabel, 0},
    {control_id::编辑框2, L"EDIT", L"", 68, 48, 376, 24, kEditBox, WS_EX_CLIENTEDGE},
    {control_id::标签_提示, L"STATIC", L"多个物品用|分割，如：祝福油|超级祝福油", 68, 72, 372, 24, kLabel, 0},
    {control_id::标签_提示3, L"STATIC", L"不持支持#call，如果有#call的先加群下载call还原工具", 68, 96, 372, 24, kLabel,
     0},
    // An ordinary push button, never a default one: Enter starts nothing.
    {control_id::按钮1, L"BUTTON", L"开始清理", 176, 144, 80, 32, BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, 0},
    {control_id::标签_提示2, L"STATIC", L"（清理前先备份）", 264, 148, 112, 24, kLabel, 0},
};

int controlId(Control control) {
    switch (control) {
        case Control::编辑框1:
            return control_id::编辑框1;
        case Control::编辑框2:
            return control_id::编辑框2;
        case Control::按钮1:
            return control_id::按钮1;
    }
    return 0;
}

// The default GUI font at 14 pixels of character height and normal weight, for 标签_提示2.
HFONT makeWarningFont(HFONT guiFont) {
    LOGFONTW font{};
    GetObjectW(guiFont, sizeof font, &font);
    font.lfHeight = -14;
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    return CreateFontIndirectW(&font);
}

}  // namespace

HWND dialogWindow() {
    return dialog;
}

bool MainWindow::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 32, 32, 0));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon_;
    windowClass.hIconSm = icon_;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    // The frame is whatever this system draws around the design's client area.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    window_ = CreateWindowExW(0, kClassName, L"Velmora", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!window_) return false;

    guiFont_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    warningFont_ = makeWarningFont(guiFont_);
    for (const ControlDesign& c : kControls) {
        const HWND child =
            CreateWindowExW(c.exStyle, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.width,
                            c.height, window_, reinterpret_cast<HMENU>(INT_PTR{c.id}), instance, nullptr);
        if (!child) return false;
        const HFONT font = c.id == control_id::标签_提示2 && warningFont_ ? warningFont_ : guiFont_;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // No practical limit on what the edit boxes hold.
    for (int id : {control_id::编辑框1, control_id::编辑框2})
        SendDlgItemMessageW(window_, id, EM_SETLIMITTEXT, 0, 0);

    // Docked to the bottom by the status bar itself; without SBARS_SIZEGRIP it has no grip.
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(INT_PTR{control_id::状态条1}), instance, nullptr);
    if (!statusBar_) return false;
    SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont_), FALSE);
    int rightEdges[2] = {362, 462};
    SendMessageW(statusBar_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rightEdges));
    SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"准备就绪..."));
    SendMessageW(statusBar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"Ver " VELMORA_VERSION));

    if (icon_) {
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
    lastFocus_ = GetDlgItem(window_, control_id::编辑框1);
    dialog = window_;
    return true;
}

void MainWindow::showCentred() {
    const WindowPosition at = centredPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(window_, nullptr, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
}

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->window_) return DefWindowProcW(window, message, wParam, lParam);
    return self->onMessage(message, wParam, lParam);
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == control_id::按钮1 && HIWORD(wParam) == BN_CLICKED) {
                startJob();
            } else if (LOWORD(wParam) == IDCANCEL) {
                close();  // Escape, turned into IDCANCEL by the dialog keys
            }
            return 0;  // IDOK, Enter's command, does nothing
        case WM_CTLCOLORSTATIC: {
            const auto label = reinterpret_cast<HWND>(lParam);
            const int id = GetDlgCtrlID(label);
            const auto dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, id == control_id::标签_提示 || id == control_id::标签_提示3 ? kTeal : kBlack);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_ACTIVATE:
            // The focus comes back to the control that last had it, the first time to 编辑框1.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus && IsChild(window_, focus)) lastFocus_ = focus;
            } else if (lastFocus_ && IsWindowEnabled(lastFocus_)) {
                SetFocus(lastFocus_);
            }
            return 0;
        case WM_CLOSE:
            close();
            return 0;
        case WM_QUERYENDSESSION:
            // A logoff or shutdown ends a job as the close box does: these come through the job's pump, between
            // two files, and the job stops there. The session may go on ending.
            if (jobRunning_) close();
            return TRUE;
        case WM_ENDSESSION:
            if (wParam && jobRunning_) close();
            return 0;
        case WM_DESTROY:
            dialog = nullptr;
            if (warningFont_) DeleteObject(warningFont_);
            warningFont_ = nullptr;
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void MainWindow::close() {
    if (jobRunning_) {
        closeRequested_ = true;
        return;
    }
    DestroyWindow(window_);
}

void MainWindow::startJob() {
    jobRunning_ = true;
    onStartClicked(*this);
    jobRunning_ = false;
    if (closeRequested_) close();
}

std::string MainWindow::editBoxText(Control box) {
    if (box == Control::按钮1 || !window_) return {};
    const HWND edit = GetDlgItem(window_, controlId(box));
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return toGbk(text);
}

void MainWindow::setDisabled(Control control, bool disabled) {
    if (!window_) return;
    const HWND child = GetDlgItem(window_, controlId(control));
    // A control that loses its focus by being disabled hands it on, as Tab would.
    if (disabled && GetFocus() == child) SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(child, disabled ? FALSE : TRUE);
}

void MainWindow::setStatusText(int pane, std::string_view text) {
    if (pane < 0 || pane > 1 || !window_) return;
    const std::wstring wide = fromGbk(text);
    SendMessageW(statusBar_, SB_SETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(wide.c_str()));
}

void MainWindow::messageBox(std::string_view text, std::string_view caption) {
    if (closeRequested_) return;
    showMessageBox(fromGbk(text), fromGbk(caption));
}

void showMessageBox(const std::wstring& text, const std::wstring& title) {
    // MB_TASKMODAL with no owner: every window of the program takes no input until the box is closed.
    MessageBoxW(nullptr, text.c_str(), title.empty() ? L"信息：" : title.c_str(), MB_OK | MB_TASKMODAL);
}
