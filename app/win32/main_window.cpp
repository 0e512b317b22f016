#include "app/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <optional>
#include <utility>

#include "app/core/history_view.h"
#include "app/core/main_window.h"
#include "app/core/window_design.h"
#include "app/win32/folder_picker.h"
#include "app/win32/history_dialog.h"
#include "app/win32/item_popup.h"
#include "app/win32/operations_dialog.h"
#include "app/win32/result_dialog.h"
#include "app/win32/user_settings.h"
#include "clean/undo.h"

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr wchar_t kClassName[] = L"VelmoraMainWindow";
constexpr int kIconResource = 1;

HWND dialog = nullptr;

std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

COLORREF colourOf(DesignColour colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// The design of the child `id`, or nullptr for a window that is none of the design's.
const ControlDesign* designOf(int id) {
    for (const ControlDesign& c : controlDesigns())
        if (c.id == id) return &c;
    return nullptr;
}

// The child window class and styles of each kind of control.
struct ChildKind {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

ChildKind childKind(ControlKind kind) {
    switch (kind) {
        case ControlKind::label:
            // One line, left-aligned and vertically centred, "&" and "|" shown as they are.
            return {L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0};
        case ControlKind::editBox:
            return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case ControlKind::pushButton:
            // An ordinary push button, never a default one: Enter starts nothing.
            return {L"BUTTON", BS_PUSHBUTTON | BS_MULTILINE, 0};
        case ControlKind::checkBox:
            return {L"BUTTON", BS_AUTOCHECKBOX, 0};
        case ControlKind::statusBar:
            // Docked to the bottom by the status bar itself; without SBARS_SIZEGRIP it has no grip.
            return {STATUSCLASSNAMEW, 0, 0};
    }
    return {L"STATIC", 0, 0};
}

// A single-line edit box pastes only the first line of the clipboard; the item box takes a pasted column
// (one item a line, from a spreadsheet) whole, its line breaks separating the items as "|" does.
LRESULT CALLBACK pasteWhole(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    if (message == WM_PASTE && !(GetWindowLongPtrW(box, GWL_STYLE) & ES_READONLY) && OpenClipboard(box)) {
        std::optional<std::wstring> text;
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
                // The text ends at its first 0, or at the end of its block when another program left none.
                const std::wstring_view block(units, GlobalSize(data) / sizeof(wchar_t));
                text.emplace(block.substr(0, block.find(L'\0')));
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        if (text) {
            SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text->c_str()));
            return 0;
        }
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(box, pasteWhole, id);
    return DefSubclassProc(box, message, wParam, lParam);
}

// Puts the caret after the box's last character, nothing selected: typing goes after the text, never into it.
void putCaretAtEnd(HWND box) {
    const int end = GetWindowTextLengthW(box);
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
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
    window_ = CreateWindowExW(0, kClassName, designText(kWindowTitle), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!window_) return false;
    wakeTarget_ = window_;
    guiFont_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (!createControls(instance)) return false;

    // The last run's inputs; the design's texts stand until there was one.
    for (const auto& [id, setting] :
         {std::pair{control_id::编辑框1, kDirectorySetting}, std::pair{control_id::编辑框2, kItemsSetting}}) {
        const HWND box = GetDlgItem(window_, id);
        if (const std::optional<std::wstring> kept = readUserSetting(setting)) SetWindowTextW(box, kept->c_str());
        putCaretAtEnd(box);
    }
    if (const std::optional<std::wstring> kept = readUserSetting(kKeepFormatSetting))
        CheckDlgButton(window_, control_id::选择框1, *kept == L"1" ? BST_CHECKED : BST_UNCHECKED);
    SetWindowSubclass(GetDlgItem(window_, control_id::编辑框2), pasteWhole, 0, 0);
    // Works only while a run goes on.
    EnableWindow(GetDlgItem(window_, control_id::按钮_停止), FALSE);
    itemPopup_ = std::make_unique<ItemPopup>(window_, GetDlgItem(window_, control_id::编辑框1),
                                             GetDlgItem(window_, control_id::编辑框2));
    DragAcceptFiles(window_, TRUE);

    if (icon_) {
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
    lastFocus_ = GetDlgItem(window_, control_id::编辑框1);
    dialog = window_;
    showNotice();
    return true;
}

bool MainWindow::createControls(HINSTANCE instance) {
    for (const ControlDesign& c : controlDesigns()) {
        const ChildKind kind = childKind(c.kind);
        const bool statusBar = c.kind == ControlKind::statusBar;
        const DWORD style = WS_CHILD | WS_VISIBLE | kind.style | (c.tabStop ? WS_TABSTOP : 0);
        // The status bar places and sizes itself along the bottom edge.
        const HWND child =
            CreateWindowExW(kind.exStyle, kind.className, statusBar ? nullptr : designText(c.text), style,
                            statusBar ? 0 : c.x, statusBar ? 0 : c.y, statusBar ? 0 : c.width, statusBar ? 0 : c.height,
                            window_, reinterpret_cast<HMENU>(INT_PTR{c.id}), instance, nullptr);
        if (!child) return false;
        const HFONT own = c.fontPixelSize > 0 ? fontOfSize(c.fontPixelSize) : nullptr;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(own ? own : guiFont_), FALSE);
        switch (c.kind) {
            case ControlKind::editBox:
                // No practical limit on what the box holds.
                SendMessageW(child, EM_SETLIMITTEXT, 0, 0);
                break;
            case ControlKind::checkBox:
                SendMessageW(child, BM_SETCHECK, c.checkedAtStart ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            case ControlKind::statusBar: {
                statusBar_ = child;
                int rightEdges[2];
                for (std::size_t i = 0; i < 2; ++i)
                    rightEdges[i] = paneDesigns()[i].left + paneDesigns()[i].width;
                SendMessageW(child, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rightEdges));
                for (std::size_t i = 0; i < 2; ++i)
                    SendMessageW(child, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(designText(paneDesigns()[i].text)));
                break;
            }
            default:
                break;
        }
    }
    return true;
}

// The default GUI font at the given character height and normal weight; one per height.
HFONT MainWindow::fontOfSize(int pixelSize) {
    for (const auto& [size, font] : ownFonts_)
        if (size == pixelSize) return font;
    LOGFONTW font{};
    GetObjectW(guiFont_, sizeof font, &font);
    font.lfHeight = -pixelSize;
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfStrikeOut = FALSE;
    const HFONT made = CreateFontIndirectW(&font);
    if (made) ownFonts_.emplace_back(pixelSize, made);
    return made;
}

MainWindow::MainWindow() : run_(std::make_unique<WindowRun>(static_cast<WindowShell&>(*this), programFolder())) {}

MainWindow::~MainWindow() = default;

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
            if (itemPopup_ && itemPopup_->listCommand(wParam, lParam)) return 0;
            if (itemPopup_ && HIWORD(wParam) == EN_CHANGE) {
                if (LOWORD(wParam) == control_id::编辑框1) itemPopup_->directoryEdited();
                if (LOWORD(wParam) == control_id::编辑框2) itemPopup_->itemsEdited();
            }
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == control_id::按钮1) {
                startJob(false);
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == control_id::按钮_停止) {
                run_->stop();
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == control_id::按钮_预览) {
                startJob(true);
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == control_id::按钮_浏览) {
                pickFolder();
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == control_id::按钮_历史记录) {
                openHistory(noticeRun_);
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == control_id::按钮_更多操作) {
                openOperations();
            } else if (LOWORD(wParam) == IDCANCEL) {
                close();  // Escape, turned into IDCANCEL by the dialog keys
            }
            return 0;  // IDOK, Enter's command, does nothing
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // Labels and the check box take the design's colour; a disabled or read-only edit box asks too,
            // and keeps the system's.
            const ControlDesign* design = designOf(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
            if (!design || (design->kind != ControlKind::label && design->kind != ControlKind::checkBox))
                return DefWindowProcW(window_, message, wParam, lParam);
            const auto dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, colourOf(design->colour));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DROPFILES:
            dropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_NOTIFY: {
            // A click on pane 0 while it names an interrupted run opens the history on it.
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == statusBar_ && header->code == NM_CLICK && !noticeRun_.empty() &&
                reinterpret_cast<const NMMOUSE*>(lParam)->dwItemSpec == 0)
                openHistory(noticeRun_);
            return 0;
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
            // A logoff or shutdown ends a run as the close box does: it stops after the files in progress.
            // The session may go on ending.
            if (run_->running()) close();
            return TRUE;
        case WM_ENDSESSION:
            if (wParam && run_->running()) close();
            return 0;
        case kRunNewsMessage:
            run_->takeNews();
            return 0;
        case kItemsNewsMessage:
            if (itemPopup_) itemPopup_->itemsArrived();
            return 0;
        case WM_TIMER:
            if (wParam == kDirectorySettledTimer && itemPopup_) itemPopup_->settled();
            return 0;
        case WM_MOVE:
            if (itemPopup_) itemPopup_->itemsEdited();  // the list goes with the box, or away
            return 0;
        case WM_DESTROY:
            itemPopup_.reset();
            dialog = nullptr;
            for (const auto& [size, font] : ownFonts_)
                DeleteObject(font);
            ownFonts_.clear();
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void MainWindow::close() {
    if (!run_->mayCloseNow()) return;
    // Destroying the window destroys the result dialog it owns; ended first, its modal loop lets go.
    if (const HWND result = openResultDialog()) EndDialog(result, IDCANCEL);
    if (const HWND history = openHistoryDialog()) EndDialog(history, IDCANCEL);
    // A run there is stopped after its files in progress, and waited for once its dialog has returned.
    closeOperationsDialog();
    DestroyWindow(window_);
}

void MainWindow::openOperations() {
    if (run_->running()) return;
    showOperationsDialog(window_, windowText(GetDlgItem(window_, control_id::编辑框1)));
    // An edit there left a run of its own, which may have been cut short.
    if (window_) showNotice();
}

void MainWindow::openHistory(const std::string& selected) {
    if (run_->running()) return;
    showHistoryDialog(window_, selected);
    // An undo there may have taken the named run back.
    if (window_ && !noticeRun_.empty()) showNotice();
}

void MainWindow::showNotice() {
    if (const std::optional<RunHistoryEntry> last = lastRunIfInterrupted()) {
        noticeRun_ = last->manifest.name;
        const std::wstring text = wideText(interruptedNotice(*last));
        SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return;
    }
    if (noticeRun_.empty()) return;
    noticeRun_.clear();
    SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(designText(paneDesigns()[0].text)));
}

void MainWindow::startJob(bool dryRun) {
    if (run_->running()) return;
    focusBeforeRun_ = GetFocus();
    run_->start(dryRun);
}

void MainWindow::pickFolder() {
    const HWND box = GetDlgItem(window_, control_id::编辑框1);
    const std::wstring typed = windowText(box);
    // A relative directory names a folder below the program's, as a run takes it.
    const std::wstring start = folderTyped(std::u16string(typed.begin(), typed.end()), programFolder()).wstring();
    if (const std::optional<std::wstring> chosen = chooseFolder(window_, start)) fillDirectory(*chosen);
}

void MainWindow::dropFiles(HDROP drop) {
    std::optional<std::wstring> folder;
    // Nothing is taken while a run has 编辑框1 greyed out.
    if (IsWindowEnabled(GetDlgItem(window_, control_id::编辑框1))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count && !folder; ++i) {
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) folder = path;
        }
    }
    DragFinish(drop);
    if (folder) {
        fillDirectory(*folder);
    } else {
        MessageBeep(MB_ICONWARNING);  // a file, or nothing taken now: the drop is refused
    }
}

void MainWindow::fillDirectory(const std::wstring& directory) {
    const HWND box = GetDlgItem(window_, control_id::编辑框1);
    if (!IsWindowEnabled(box)) return;
    SetWindowTextW(box, directory.c_str());
    putCaretAtEnd(box);
    SetFocus(box);
}

void MainWindow::disable(HWND child, bool disabled) {
    if (disabled && GetFocus() == child) SetFocus(window_);
    EnableWindow(child, disabled ? FALSE : TRUE);
}

void MainWindow::enableControl(int id, bool enabled) {
    if (!window_) return;
    const HWND child = GetDlgItem(window_, id);
    disable(child, !enabled);
    // Disabling the focused control gave the focus to the window; it comes back with the control.
    if (enabled && child == focusBeforeRun_) SetFocus(child);
}

bool MainWindow::ticked(int id) {
    return window_ && IsDlgButtonChecked(window_, id) == BST_CHECKED;
}

void MainWindow::rememberInputs() {
    writeUserSetting(kDirectorySetting, windowText(GetDlgItem(window_, control_id::编辑框1)));
    writeUserSetting(kItemsSetting, windowText(GetDlgItem(window_, control_id::编辑框2)));
    writeUserSetting(kKeepFormatSetting, ticked(control_id::选择框1) ? L"1" : L"0");
}

bool MainWindow::showResult(JobResult result) {
    return showResultDialog(window_, std::move(result));
}

void MainWindow::closeNow() {
    if (window_) DestroyWindow(window_);
}

std::u16string MainWindow::boxText(bool directory) {
    if (!window_) return {};
    const std::wstring text = windowText(GetDlgItem(window_, directory ? control_id::编辑框1 : control_id::编辑框2));
    return std::u16string(text.begin(), text.end());
}

void MainWindow::setStatusText(std::u16string_view text) {
    if (!window_) return;
    noticeRun_.clear();
    const std::wstring wide = wideText(text);
    SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void MainWindow::showMessage(std::u16string_view text, std::u16string_view caption) {
    showMessageBox(wideText(text), wideText(caption));
}

int MainWindow::ask(std::u16string_view text, std::u16string_view caption, const std::vector<std::u16string>& buttons) {
    // A message box has the system's own button texts: the text says what each one does here.
    const bool three = buttons.size() >= 3;
    std::u16string shown(text);
    shown += u"\n";
    const char16_t* const keys[] = {three ? u"是" : u"确定", three ? u"否" : u"取消", u"取消"};
    for (std::size_t i = 0; i + 1 < buttons.size() && i < 2; ++i)
        shown += u"\n" + std::u16string(keys[i]) + u"：" + buttons[i];
    const int chosen = MessageBoxW(window_, wideText(shown).c_str(), wideText(caption).c_str(),
                                   (three ? MB_YESNOCANCEL : MB_OKCANCEL) | MB_ICONQUESTION | MB_TASKMODAL);
    switch (chosen) {
        case IDYES:
        case IDOK:
            return 0;
        case IDNO:
            return 1;
        case IDCANCEL:
            return three ? 2 : 1;
        default:
            return -1;
    }
}

void MainWindow::setDirectoryText(std::u16string_view text) {
    if (window_) fillDirectory(wideText(text));
}

void MainWindow::wake() {
    // A window already destroyed drops it, which is right: nobody is left to tell.
    PostMessageW(wakeTarget_, kRunNewsMessage, 0, 0);
}

void showMessageBox(const std::wstring& text, const std::wstring& title) {
    // MB_TASKMODAL with no owner: every window of the program takes no input until the box is closed.
    MessageBoxW(nullptr, text.c_str(), title.empty() ? L"信息：" : title.c_str(), MB_OK | MB_TASKMODAL);
}
