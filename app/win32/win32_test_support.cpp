/*
 * Plays the user of Win32 windows from inside a test, on the thread that owns them.
 * ResultDialogPlayer and BoxAnswerer each put themselves in a file-level pointer and start a 10 ms
 * thread timer. The timer's callbacks run inside whatever loop is dispatching messages, such as a
 * modal dialog's, and act on the result dialog or on a message box found by its title. seeDialog
 * reads back what a dialog shows, in UTF-8, and waitForRun dispatches messages as the program's
 * loop does until a run ends.
 */
#include "app/win32/win32_test_support.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "app/win32/result_dialog.h"

namespace {

// A TIMERPROC gets no object, so each tick reaches its player and answerer through these pointers;
// constructing a second one replaces the first.
ResultDialogPlayer* player = nullptr;
BoxAnswerer* answerer = nullptr;

// Siblings in order, depth first, each level indented two more spaces; each row is expanded before
// its children are read, so children made on expanding are listed too.
void addRows(HWND tree, HTREEITEM first, const std::string& indent, std::vector<std::string>& rows) {
    for (HTREEITEM item = first; item; item = nextTreeItem(tree, item, TVGN_NEXT)) {
        rows.push_back(indent + treeItemText(tree, item));
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        addRows(tree, nextTreeItem(tree, item, TVGN_CHILD), indent + "  ", rows);
    }
}

}  // namespace

std::string treeItemText(HWND tree, HTREEITEM item) {
    // Text longer than 1023 characters is cut to fit the buffer.
    wchar_t text[1024] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 1024;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return utf8(text);
}

HTREEITEM nextTreeItem(HWND tree, HTREEITEM item, WPARAM relation) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    // The first call measures, the second converts; the length is passed, so no terminating 0 is
    // written into the result.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(std::string_view utf8Text) {
    if (utf8Text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), out.data(), n);
    return out;
}

std::string windowTextOf(HWND window) {
    // One extra character for the 0 GetWindowTextW writes; the string is then cut to the count it
    // returns.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return utf8(text);
}

ResultDialogPlayer::ResultDialogPlayer(std::function<void(HWND)> user) : user_(std::move(user)) {
    player = this;
    // A timer without a window fires only while this thread dispatches messages, for instance
    // inside the dialog's modal loop.
    timer_ = SetTimer(nullptr, 0, 10, tick);
}

ResultDialogPlayer::~ResultDialogPlayer() {
    KillTimer(nullptr, timer_);
    player = nullptr;
}

void CALLBACK ResultDialogPlayer::tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!player) return;
    const HWND dialog = openResultDialog();
    // last_ keeps one dialog from being played twice, and a dialog not yet visible is left for a
    // later tick; UpdateWindow paints it before the user sees it.
    if (!dialog || dialog == player->last_ || !IsWindowVisible(dialog)) return;
    player->last_ = dialog;
    ++player->seen_;
    UpdateWindow(dialog);
    player->user_(dialog);
}

BoxAnswerer::BoxAnswerer(std::wstring title, int button) : title_(std::move(title)), button_(button) {
    answerer = this;
    timer_ = SetTimer(nullptr, 0, 10, tick);
}

BoxAnswerer::~BoxAnswerer() {
    KillTimer(nullptr, timer_);
    answerer = nullptr;
}

void CALLBACK BoxAnswerer::tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!answerer) return;
    // Message boxes are windows of the class "#32770"; the title must match exactly.
    const HWND box = FindWindowW(L"#32770", answerer->title_.c_str());
    if (!box || !IsWindowVisible(box)) return;
    ++answerer->answered_;
    answerer->lastText_.clear();
    // The box's words are its one label with text (the icon, when there is one, is a label without).
    for (HWND part = GetWindow(box, GW_CHILD); part; part = GetWindow(part, GW_HWNDNEXT)) {
        wchar_t kind[16] = {};
        GetClassNameW(part, kind, 16);
        if (lstrcmpiW(kind, L"Static") == 0) answerer->lastText_ += windowTextOf(part);
    }
    // The answer is posted as the button's click, so the box handles it in its own loop after this
    // tick returns.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answerer->button_, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, answerer->button_)));
}

void pressKey(HWND control, WPARAM key) {
    // lParam 1 is a repeat count of one; 0xC0000001 also sets the previous-state and transition
    // bits, as for a key being released.
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

ShownDialog seeDialog(HWND dialog) {
    ShownDialog shown;
    shown.title = windowTextOf(dialog);
    const HWND summary = GetDlgItem(dialog, result_id::摘要);
    // Edit boxes break lines with "\r\n"; dropping '\r' lets the summary compare against "\n"
    // lines.
    for (const char c : windowTextOf(summary))
        if (c != '\r') shown.summary += c;
    shown.summaryScrolls = (GetWindowLongPtrW(summary, GWL_STYLE) & WS_VSCROLL) != 0;
    RECT box;
    GetWindowRect(summary, &box);
    shown.summaryHeight = box.bottom - box.top;
    const HWND tree = GetDlgItem(dialog, result_id::列表);
    addRows(tree, nextTreeItem(tree, nullptr, TVGN_ROOT), "", shown.rows);
    for (const int id : {int{result_id::打开记录文件夹}, int{result_id::撤销}, int{result_id::预览删除},
                         int{result_id::改名}, int{result_id::开始清理}, int{result_id::确定}}) {
        const HWND button = GetDlgItem(dialog, id);
        // The style bit is read rather than IsWindowVisible, so buttons of a dialog not yet shown
        // still count.
        if (!(GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE)) continue;
        const std::string text = windowTextOf(button);
        shown.buttons.push_back(IsWindowEnabled(button) ? text : "(" + text + ")");
    }
    return shown;
}

void drainMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A quit request is taken away, not handled, so a test window's WM_QUIT cannot end a later
        // loop.
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void waitForRun(const MainWindow& window, const std::function<void()>& eachTurn) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    // eachTurn runs once before any message, right after the click that started the run.
    if (eachTurn && window.running()) eachTurn();
    while (window.running()) {
        if (GetTickCount64() > deadline) {
            ADD_FAILURE() << "the run did not end within a minute";
            return;
        }
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Waits up to 5 ms for input, so an idle run does not spin the loop.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        if (message.message == WM_QUIT) continue;
        const HWND dialog = dialogWindow();
        // When a dialog is open, IsDialogMessageW gets the message first, so Tab, Enter and Escape
        // act on it as in the program.
        if (!(dialog && IsDialogMessageW(dialog, &message))) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (eachTurn && window.running()) eachTurn();
    }
}
