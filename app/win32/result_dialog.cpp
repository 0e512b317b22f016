#include "app/win32/result_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app/core/result_view.h"
#include "app/core/window_design.h"
#include "app/win32/main_window.h"
#include "clean/undo.h"

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kButtonHeight = 26;
constexpr int kButtonPadding = 24;  // beside a button's text
constexpr int kMinimumButtonWidth = 80;
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

// What a row of the tree is, in the low bits of its lParam; a file's row keeps its index in
// JobResult::cleaned above them, a coloured row its colour (a COLORREF).
enum RowKind : LPARAM { plainRow = 0, fileRow = 1, colouredRow = 2 };
constexpr LPARAM kRowKindBits = 3;

// The dialog's end codes for the buttons that go on, above IDOK and IDCANCEL (which another window's close
// may end it with).
constexpr INT_PTR kChoiceCodes = 100;

INT_PTR endCode(ResultChoice choice) {
    return kChoiceCodes + static_cast<INT_PTR>(choice);
}

LPARAM rowParam(RowKind kind, std::size_t index = 0) {
    return static_cast<LPARAM>(index) << 2 | kind;
}

// A text for the W functions: wchar_t holds UTF-16 on Windows.
const wchar_t* wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

std::wstring wide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

struct ResultDialog {
    JobResult result;
    ResultModel model;
    HWND dialog = nullptr;
    HFONT font = nullptr;
    std::wstring summary;  // with "\r\n" line ends, as the edit box takes them
    bool summaryScrolls = false;
};

HWND openDialog = nullptr;
FolderOpener folderOpener = nullptr;

// The dialog's template: no controls (they are made at WM_INITDIALOG, in pixels), no size (set there too).
struct alignas(DWORD) EmptyTemplate {
    DLGTEMPLATE head;
    WORD menu, windowClass, title;
};

std::wstring editText(std::u16string_view text) {
    std::wstring lines;
    for (const char16_t c : text) {
        if (c == u'\n') lines += L'\r';
        lines += static_cast<wchar_t>(c);
    }
    return lines;
}

HWND child(const ResultDialog& state, int id) {
    return GetDlgItem(state.dialog, id);
}

int textWidth(const ResultDialog& state, const wchar_t* text) {
    const HDC dc = GetDC(state.dialog);
    const HGDIOBJ previous = SelectObject(dc, state.font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    SelectObject(dc, previous);
    ReleaseDC(state.dialog, dc);
    return size.cx;
}

// The height the summary's lines take when wrapped at `width`.
int summaryHeight(const ResultDialog& state, int width) {
    const HDC dc = GetDC(state.dialog);
    const HGDIOBJ previous = SelectObject(dc, state.font);
    RECT rect{0, 0, std::max(width, 1), 0};
    DrawTextW(dc, state.summary.c_str(), static_cast<int>(state.summary.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, previous);
    ReleaseDC(state.dialog, dc);
    return rect.bottom - rect.top + 2;  // the edit box's own rounding
}

// Makes the summary box, with a scroll bar when its text is taller than the dialog gives it. An edit box keeps
// the scroll bar it was made with, shown greyed out when there is nothing to scroll: it is made again when
// that need changes.
void makeSummary(ResultDialog& state, bool scrolls) {
    if (const HWND old = child(state, result_id::摘要)) DestroyWindow(old);
    const DWORD style =
        WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | (scrolls ? WS_VSCROLL : 0);
    const HWND box = CreateWindowExW(0, L"EDIT", state.summary.c_str(), style, 0, 0, 0, 0, state.dialog,
                                     reinterpret_cast<HMENU>(INT_PTR{result_id::摘要}), nullptr, nullptr);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    SendMessageW(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    // After the font: the box reads its text again with the new font's widths.
    SetWindowTextW(box, state.summary.c_str());
    state.summaryScrolls = scrolls;
}

void placeButton(const ResultDialog& state, int id, int& x, int y, bool fromRight) {
    const HWND button = child(state, id);
    // The style, not IsWindowVisible: the dialog itself is still hidden while it is first laid out.
    if (!(GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE)) return;
    wchar_t text[64];
    GetWindowTextW(button, text, 64);
    const int width = std::max(kMinimumButtonWidth, textWidth(state, text) + kButtonPadding);
    if (fromRight) x -= width;
    MoveWindow(button, x, y, width, kButtonHeight, TRUE);
    x += fromRight ? -kGap : width + kGap;
}

void layOut(ResultDialog& state) {
    RECT client;
    GetClientRect(state.dialog, &client);
    const int width = client.right - kMargin * 2;
    const int fullHeight = summaryHeight(state, width);
    const bool scrolls = fullHeight > kResultSummaryMaximumHeight;
    if (scrolls != state.summaryScrolls || !child(state, result_id::摘要)) makeSummary(state, scrolls);
    const int height = scrolls ? kResultSummaryMaximumHeight : fullHeight;
    MoveWindow(child(state, result_id::摘要), kMargin, kMargin, width, height, TRUE);

    const int buttonsTop = client.bottom - kMargin - kButtonHeight;
    const int listTop = kMargin + height + kGap;
    MoveWindow(child(state, result_id::列表), kMargin, listTop, width, std::max(buttonsTop - kGap - listTop, 0), TRUE);
    int left = kMargin;
    placeButton(state, result_id::打开记录文件夹, left, buttonsTop, false);
    placeButton(state, result_id::撤销, left, buttonsTop, false);
    int right = client.right - kMargin;
    placeButton(state, result_id::确定, right, buttonsTop, true);
    placeButton(state, result_id::开始清理, right, buttonsTop, true);
    placeButton(state, result_id::改名, right, buttonsTop, true);
    placeButton(state, result_id::预览删除, right, buttonsTop, true);
}

HTREEITEM addRow(HWND tree, HTREEITEM parent, const std::u16string& text, LPARAM param, bool opens = false) {
    std::wstring wide;
    wide.reserve(text.size());
    // A tree-view row draws a tab as a box.
    for (const char16_t c : text)
        wide += c == u'\t' ? std::wstring_view(L"    ") : std::wstring_view(reinterpret_cast<const wchar_t*>(&c), 1);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = wide.data();
    insert.item.lParam = param;
    insert.item.cChildren = opens ? 1 : 0;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// A file's removed lines are made when it is first opened: a run of 10,000 files opens at once.
void fillFile(const ResultDialog& state, HTREEITEM item, LPARAM param) {
    if ((param & kRowKindBits) != fileRow) return;
    const HWND tree = child(state, result_id::列表);
    if (SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))) return;
    const std::size_t index = static_cast<std::size_t>(param >> 2);
    if (index >= state.result.cleaned.size()) return;
    for (const std::u16string& line : resultLineRows(state.result.cleaned[index], state.result.edit.has_value()))
        addRow(tree, item, line, rowParam(plainRow));
}

LPARAM rowParam(const ResultRow& row) {
    if (row.cleanedFile) return rowParam(fileRow, *row.cleanedFile);
    if (row.colour) return rowParam(colouredRow, RGB(row.colour->red, row.colour->green, row.colour->blue));
    return rowParam(plainRow);
}

void fillTree(ResultDialog& state) {
    const HWND tree = child(state, result_id::列表);
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    // Each group is filled while it is closed, so that adding a row costs no new layout of the rows shown.
    std::vector<HTREEITEM> groups;
    std::vector<HTREEITEM> openFiles;
    for (const ResultGroupRows& group : state.model.groups) {
        const HTREEITEM heading = addRow(tree, TVI_ROOT, group.heading.text, rowParam(group.heading));
        groups.push_back(heading);
        for (const ResultRow& member : group.members) {
            const LPARAM param = rowParam(member);
            const HTREEITEM item = addRow(tree, heading, member.text, param, member.cleanedFile.has_value());
            if (member.cleanedFile && state.model.filesOpenAtStart) {
                fillFile(state, item, param);
                openFiles.push_back(item);
            }
        }
    }
    for (const HTREEITEM file : openFiles)
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(file));
    for (const HTREEITEM group : groups)
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(group));
    if (!groups.empty()) SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(groups[0]));
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
}

HWND addButton(const ResultDialog& state, int id, const char16_t* text, bool shown, bool enabled, DWORD style = 0) {
    const HWND button =
        CreateWindowExW(0, L"BUTTON", wide(text), WS_CHILD | WS_TABSTOP | (shown ? WS_VISIBLE : 0) | style, 0, 0, 0, 0,
                        state.dialog, reinterpret_cast<HMENU>(INT_PTR{id}), nullptr, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    EnableWindow(button, enabled ? TRUE : FALSE);
    return button;
}

// Over the owner's middle, inside the screen's work area.
void placeDialog(const ResultDialog& state, HWND owner) {
    RECT frame{0, 0, kResultWidth, kResultHeight};
    AdjustWindowRectEx(&frame, kDialogStyle, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT around{};
    if (!owner || !GetWindowRect(owner, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&around, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int left = std::clamp<int>((around.left + around.right - width) / 2, work.left,
                                     std::max<int>(work.left, work.right - width));
    const int top = std::clamp<int>((around.top + around.bottom - height) / 2, work.top,
                                    std::max<int>(work.top, work.bottom - height));
    SetWindowPos(state.dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void initialise(ResultDialog& state, HWND owner) {
    const ResultButtons& buttons = state.model.buttons;
    state.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    state.summary = editText(state.model.summary);
    SetWindowTextW(state.dialog, wide(state.model.title));

    makeSummary(state, false);
    const HWND tree = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_TREEVIEWW, nullptr,
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0, 0,
        0, 0, state.dialog, reinterpret_cast<HMENU>(INT_PTR{result_id::列表}), nullptr, nullptr);
    SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    addButton(state, result_id::打开记录文件夹, kOpenRecordText, buttons.openRecordShown, buttons.openRecordEnabled);
    addButton(state, result_id::撤销, buttons.undoText, buttons.undoShown, buttons.undoEnabled);
    addButton(state, result_id::预览删除, kPreviewRemovalText, buttons.previewRemovalShown, true);
    addButton(state, result_id::改名, kRenameText, buttons.renameShown, true);
    addButton(state, result_id::开始清理, buttons.startText, buttons.startCleaningShown, true);
    // Enter closes, as 确定 does; it never starts the real run.
    const HWND ok = addButton(state, result_id::确定, kOkText, true, true, BS_DEFPUSHBUTTON);
    fillTree(state);
    placeDialog(state, owner);
    layOut(state);
    SendMessageW(state.dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
}

bool openInFileManager(HWND owner, const std::wstring& folder) {
    // Greater than 32 means success; anything else is an error code in a handle's clothes.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
           32;
}

void openRecordFolder(const ResultDialog& state) {
    const std::wstring folder = wide(windowText(state.result.recordFolder));
    // Without a file manager (a server core, a broken shell) the user goes there by hand.
    if (!openFolder(state.dialog, folder))
        showMessageBox(wide(recordFolderNotOpened(state.result)), wide(kOpenRecordText));
}

void undo(ResultDialog& state) {
    const bool edit = state.result.edit.has_value();
    const std::wstring question = wide(undoQuestion(edit));
    // Enter keeps the run; only 是 takes it back.
    if (MessageBoxW(state.dialog, question.c_str(), wide(edit ? kUndoEditText : kUndoText), MB_YESNO | MB_DEFBUTTON2) !=
        IDYES)
        return;
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const UndoResult undone = undoRun(state.result.recordName);
    SetCursor(previous);
    state.summary = editText(undoSummary(undone));
    SetWindowTextW(child(state, result_id::摘要), state.summary.c_str());
    layOut(state);
    // A refusal (the tree is busy, its folder is gone) may be tried again.
    if (undone.ran) {
        SendMessageW(state.dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(child(state, result_id::确定)), TRUE);
        EnableWindow(child(state, result_id::撤销), FALSE);
    }
}

LRESULT treeNotice(ResultDialog& state, LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == TVN_ITEMEXPANDINGW) {
        const auto* change = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        fillFile(state, change->itemNew.hItem, change->itemNew.lParam);
        return FALSE;
    }
    if (header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        // A selected row keeps the selection's colours, readable on its highlight.
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && (draw->nmcd.lItemlParam & kRowKindBits) == colouredRow &&
            !(draw->nmcd.uItemState & CDIS_SELECTED))
            draw->clrText = static_cast<COLORREF>(draw->nmcd.lItemlParam >> 2);
        return CDRF_DODEFAULT;
    }
    return 0;
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* state = reinterpret_cast<ResultDialog*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state->dialog = dialog;
        openDialog = dialog;
        initialise(*state, GetWindow(dialog, GW_OWNER));
        return FALSE;  // the focus is set
    }
    if (message == WM_GETMINMAXINFO) {
        RECT frame{0, 0, kResultMinimumWidth, kResultMinimumHeight};
        AdjustWindowRectEx(&frame, kDialogStyle, FALSE, 0);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
        return TRUE;
    }
    auto* state = reinterpret_cast<ResultDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!state) return FALSE;
    switch (message) {
        case WM_SIZE:
            layOut(*state);
            return TRUE;
        case WM_NOTIFY:
            if (reinterpret_cast<const NMHDR*>(lParam)->idFrom != result_id::列表) return FALSE;
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, treeNotice(*state, lParam));
            return TRUE;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:  // Escape and the close box
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                case result_id::开始清理:
                    EndDialog(dialog, endCode(ResultChoice::startCleaning));
                    return TRUE;
                case result_id::预览删除:
                    EndDialog(dialog, endCode(ResultChoice::previewRemoval));
                    return TRUE;
                case result_id::改名:
                    EndDialog(dialog, endCode(ResultChoice::rename));
                    return TRUE;
                case result_id::打开记录文件夹:
                    openRecordFolder(*state);
                    return TRUE;
                case result_id::撤销:
                    undo(*state);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_DESTROY:
            if (openDialog == dialog) openDialog = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void setFolderOpener(FolderOpener opener) {
    folderOpener = opener;
}

bool openFolder(HWND owner, const std::wstring& folder) {
    return (folderOpener ? folderOpener : openInFileManager)(owner, folder);
}

namespace {

ResultChoice runDialog(HWND owner, ResultModel model, JobResult result) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ResultDialog state;
    state.result = std::move(result);
    state.model = std::move(model);
    EmptyTemplate form{};
    form.head.style = kDialogStyle;
    const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &form.head, owner, dialogProcedure,
                                                   reinterpret_cast<LPARAM>(&state));
    if (chosen == -1) {
        // No dialog could be made: the summary at least, in a box of the whole program as the window's own
        // message boxes are (no owner, titled "信息：").
        MessageBoxW(nullptr, wide(state.model.summary).c_str(), L"信息：", MB_OK | MB_TASKMODAL);
        return ResultChoice::close;
    }
    return chosen >= kChoiceCodes ? static_cast<ResultChoice>(chosen - kChoiceCodes) : ResultChoice::close;
}

}  // namespace

bool showResultDialog(HWND owner, JobResult result) {
    ResultModel model = resultModel(result);
    return runDialog(owner, std::move(model), std::move(result)) == ResultChoice::startCleaning;
}

ResultChoice showResultDialog(HWND owner, const ResultModel& model) {
    return runDialog(owner, model, JobResult{});
}

HWND openResultDialog() {
    return openDialog;
}
