/*
 * Shows the run history as a modal dialog built from an empty in-memory template.
 * showHistoryDialog passes a HistoryDialog on its stack as the dialog parameter, and the procedure
 * keeps it in DWLP_USER from WM_INITDIALOG on. initialise creates the list view and buttons, fills
 * the list, then sizes and places everything. refill reloads rows through
 * historyRows(runHistory()) and chooses a run by name again; it runs at start, after an undo,
 * after a run is viewed and when a record is missing. openDialog holds the open dialog's handle
 * for openHistoryDialog until WM_DESTROY.
 */
#include "app/win32/history_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/history_view.h"
#include "app/core/result_view.h"
#include "app/core/window_design.h"
#include "app/win32/main_window.h"
#include "app/win32/result_dialog.h"
#include "clean/messages.h"
#include "clean/undo.h"

namespace {

// Layout sizes in pixels: outer margin, gap between controls, button height, padding around a
// button's text and minimum button width.
constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kButtonHeight = 26;
constexpr int kButtonPadding = 24;
constexpr int kMinimumButtonWidth = 80;
// The same style creates the dialog and feeds AdjustWindowRectEx, so client sizes turn into the
// real frame size.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

// Lives on showHistoryDialog's stack for the whole modal loop; rows[i] is list item i, because
// refill inserts each row at its own index.
struct HistoryDialog {
    std::vector<HistoryRow> rows;
    // The run name to choose on the first fill; an empty or unknown name chooses row 0.
    std::string selected;
    HWND dialog = nullptr;
    HFONT font = nullptr;
};

HWND openDialog = nullptr;

// A DLGTEMPLATE followed by three zero WORDs, for no menu, the default dialog class and an empty
// title. It is DWORD-aligned as templates must be and has zero controls; all controls are made in
// initialise.
struct alignas(DWORD) EmptyTemplate {
    DLGTEMPLATE head;
    WORD menu, windowClass, title;
};

// Reinterprets char16_t as wchar_t, which are both UTF-16 code units on Windows.
std::wstring wide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

HWND child(const HistoryDialog& state, int id) {
    return GetDlgItem(state.dialog, id);
}

// The row chosen, or nothing.
std::optional<std::size_t> chosen(const HistoryDialog& state) {
    // Searching from -1 for LVNI_SELECTED gives the first selected item or -1; the bound check
    // also rejects an index past rows.
    const auto at =
        SendMessageW(child(state, history_id::列表), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (at < 0 || static_cast<std::size_t>(at) >= state.rows.size()) return std::nullopt;
    return static_cast<std::size_t>(at);
}

void updateButtons(const HistoryDialog& state) {
    const std::optional<std::size_t> row = chosen(state);
    EnableWindow(child(state, history_id::查看), row ? TRUE : FALSE);
    EnableWindow(child(state, history_id::打开记录文件夹), row ? TRUE : FALSE);
    EnableWindow(child(state, history_id::撤销), row && state.rows[*row].undoable ? TRUE : FALSE);
}

void refill(HistoryDialog& state, const std::string& selected) {
    // A wait cursor is shown while runHistory reads the kept runs.
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    state.rows = historyRows(runHistory());
    SetCursor(previous);
    const HWND list = child(state, history_id::列表);
    // Redraw is off while the list is emptied and refilled, then turned back on with an
    // invalidate, so it paints once.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < state.rows.size(); ++i) {
        for (std::size_t column = 0; column < kHistoryColumnCount; ++column) {
            std::wstring text = wide(state.rows[i].columns[column]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            item.iSubItem = static_cast<int>(column);
            item.pszText = text.data();
            // Column 0 inserts item i; the other columns set the subitem text of that same item.
            SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, column == 0 ? 0 : i,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    // The tree and items columns keep the widths set in initialise; the others fit the wider of
    // their contents and their heading.
    for (std::size_t column = 0; column < kHistoryColumnCount; ++column)
        if (column != historyTree && column != historyItems)
            SendMessageW(list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER);
    if (!state.rows.empty()) {
        std::size_t at = historyRowOf(state.rows, selected);
        // The run asked for is gone, or none was named, so row 0 is chosen.
        if (at == state.rows.size()) at = 0;
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, at, reinterpret_cast<LPARAM>(&item));
        SendMessageW(list, LVM_ENSUREVISIBLE, at, FALSE);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    // This runs explicitly so that an empty list also disables the buttons.
    updateButtons(state);
}

// Text is measured in the dialog's font, so button widths match what the buttons draw.
int textWidth(const HistoryDialog& state, const wchar_t* text) {
    const HDC dc = GetDC(state.dialog);
    const HGDIOBJ previous = SelectObject(dc, state.font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    SelectObject(dc, previous);
    ReleaseDC(state.dialog, dc);
    return size.cx;
}

// The width is max(80, text + 24), e.g. a 40 px text gives 80. Placed from the right at x = 492,
// the button spans 412..492 and x becomes 406 for the next one.
void placeButton(const HistoryDialog& state, int id, int& x, int y, bool fromRight) {
    const HWND button = child(state, id);
    wchar_t text[64];
    GetWindowTextW(button, text, 64);
    const int width = std::max(kMinimumButtonWidth, textWidth(state, text) + kButtonPadding);
    if (fromRight) x -= width;
    MoveWindow(button, x, y, width, kButtonHeight, TRUE);
    x += fromRight ? -kGap : width + kGap;
}

void layOut(const HistoryDialog& state) {
    RECT client;
    GetClientRect(state.dialog, &client);
    // The buttons sit on the bottom row and the list fills the space above. For a client height of
    // 400, buttonsTop is 366 and the list is 366 − 6 − 8 = 352 high, clamped at 0 when the dialog
    // is shorter.
    const int buttonsTop = client.bottom - kMargin - kButtonHeight;
    MoveWindow(child(state, history_id::列表), kMargin, kMargin, client.right - kMargin * 2,
               std::max<int>(buttonsTop - kGap - kMargin, 0), TRUE);
    int left = kMargin;
    placeButton(state, history_id::查看, left, buttonsTop, false);
    placeButton(state, history_id::撤销, left, buttonsTop, false);
    placeButton(state, history_id::打开记录文件夹, left, buttonsTop, false);
    int right = client.right - kMargin;
    // 关闭 alone is aligned right; the other three run left to right in this order.
    placeButton(state, history_id::关闭, right, buttonsTop, true);
}

void addButton(const HistoryDialog& state, int id, const char16_t* text) {
    // The button is made with zero size until layOut; the id passed as HMENU lets GetDlgItem find
    // it and makes WM_COMMAND carry it.
    const HWND button = CreateWindowExW(0, L"BUTTON", designText(text), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0,
                                        state.dialog, reinterpret_cast<HMENU>(INT_PTR{id}), nullptr, nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
}

// Over the owner's middle, inside the screen's work area.
void placeDialog(const HistoryDialog& state, HWND owner) {
    // Grows the wanted client size to the outer frame size.
    RECT frame{0, 0, kHistoryWidth, kHistoryHeight};
    AdjustWindowRectEx(&frame, kDialogStyle, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT around{};
    // With no owner, or when its rectangle can't be read, the dialog centres on the work area
    // instead.
    if (!owner || !GetWindowRect(owner, &around)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&around, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // The centre is clamped into the work area of the owner's monitor. For an owner spanning x
    // 1400..2200 with width 800, the centre gives 1400, clamped to 1920 − 800 = 1120. A dialog
    // wider than the area stays at work.left.
    const int left = std::clamp<int>((around.left + around.right - width) / 2, work.left,
                                     std::max<int>(work.left, work.right - width));
    const int top = std::clamp<int>((around.top + around.bottom - height) / 2, work.top,
                                    std::max<int>(work.top, work.bottom - height));
    SetWindowPos(state.dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void initialise(HistoryDialog& state, HWND owner) {
    // A stock font, used by every control.
    state.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SetWindowTextW(state.dialog, designText(kHistoryTitle));
    const HWND list =
        CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 0, 0,
                        state.dialog, reinterpret_cast<HMENU>(INT_PTR{history_id::列表}), nullptr, nullptr);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (std::size_t column = 0; column < kHistoryColumnCount; ++column) {
        LVCOLUMNW heading{};
        heading.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        heading.pszText = const_cast<wchar_t*>(designText(kHistoryHeadings[column]));
        // The tree and the items take what room is left; the others fit their texts once filled.
        heading.cx = column == historyTree ? 200 : column == historyItems ? 120 : 60;
        heading.iSubItem = static_cast<int>(column);
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&heading));
    }
    addButton(state, history_id::查看, kOpenRunText);
    addButton(state, history_id::撤销, kUndoRunText);
    addButton(state, history_id::打开记录文件夹, kOpenRecordText);
    addButton(state, history_id::关闭, kCloseText);
    // The list is filled before placeDialog and layOut, so the dialog opens on the chosen run.
    refill(state, state.selected);
    placeDialog(state, owner);
    layOut(state);
    // The list takes the focus; returning FALSE from WM_INITDIALOG keeps it there.
    SendMessageW(state.dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
}

void openRun(HistoryDialog& state) {
    const std::optional<std::size_t> row = chosen(state);
    if (!row) return;
    const std::string name = state.rows[*row].runName;
    // An undo run has no result dialog: its text about what was put back shows in a box, or
    // kNoRecord when that text can't be had.
    if (state.rows[*row].undo) {
        const std::optional<std::u16string> text = historyUndoText(name);
        showMessageBox(wide(text ? *text : windowText(gbkSentence(kNoRecord, {name}))), designText(kHistoryTitle));
        return;
    }
    std::optional<JobResult> result = historyResult(name);
    // The record is missing, so the notice shows and the list is read again from the first row.
    if (!result) {
        showMessageBox(wide(windowText(gbkSentence(kNoRecord, {name}))), designText(kHistoryTitle));
        refill(state, {});
        return;
    }
    showResultDialog(state.dialog, std::move(*result));
    // Its undo may have taken the run back.
    refill(state, name);
}

void undo(HistoryDialog& state) {
    const std::optional<std::size_t> row = chosen(state);
    if (!row || !state.rows[*row].undoable) return;
    const std::string name = state.rows[*row].runName;
    const std::wstring question = wide(historyUndoQuestion(state.rows[*row]));
    // Enter keeps the run; only 是 takes it back.
    if (MessageBoxW(state.dialog, question.c_str(), designText(kUndoRunText), MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The undo runs by run name while the wait cursor is up.
    const UndoResult undone = undoRun(name);
    SetCursor(previous);
    showMessageBox(wide(undoSummary(undone)), designText(kUndoRunText));
    // Reading the list again by the same name keeps that row chosen, now showing its new state.
    refill(state, name);
}

void openRecordFolder(const HistoryDialog& state) {
    const std::optional<std::size_t> row = chosen(state);
    if (!row) return;
    // A JobResult carrying only the record folder, which is what recordFolderNotOpened is given.
    JobResult record;
    record.recordFolder = state.rows[*row].recordFolder;
    if (!openFolder(state.dialog, wide(windowText(record.recordFolder))))
        showMessageBox(wide(recordFolderNotOpened(record)), designText(kOpenRecordText));
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the &state passed to DialogBoxIndirectParamW.
        auto* state = reinterpret_cast<HistoryDialog*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state->dialog = dialog;
        openDialog = dialog;
        initialise(*state, GetWindow(dialog, GW_OWNER));
        return FALSE;  // the focus is set
    }
    // This message can arrive before WM_INITDIALOG, so it is handled before the state is read; it
    // turns the minimum client size into a minimum frame size.
    if (message == WM_GETMINMAXINFO) {
        RECT frame{0, 0, kHistoryMinimumWidth, kHistoryMinimumHeight};
        AdjustWindowRectEx(&frame, kDialogStyle, FALSE, 0);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
        return TRUE;
    }
    // Messages that come before WM_INITDIALOG find no state and get default handling.
    auto* state = reinterpret_cast<HistoryDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!state) return FALSE;
    switch (message) {
        case WM_SIZE:
            layOut(*state);
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Only notifications from the list view are acted on.
            if (header->idFrom != history_id::列表) return FALSE;
            if (header->code == LVN_ITEMCHANGED) updateButtons(*state);
            if (header->code == NM_DBLCLK) openRun(*state);
            return FALSE;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            switch (LOWORD(wParam)) {
                case IDOK:  // Enter opens the run chosen, as a double-click does
                case history_id::查看:
                    openRun(*state);
                    return TRUE;
                case history_id::关闭:  // and Escape, and the close box
                    // EndDialog makes DialogBoxIndirectParamW return in showHistoryDialog.
                    EndDialog(dialog, 0);
                    return TRUE;
                case history_id::撤销:
                    undo(*state);
                    return TRUE;
                case history_id::打开记录文件夹:
                    openRecordFolder(*state);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_DESTROY:
            // The handle is cleared only when the dialog being destroyed is the one recorded.
            if (openDialog == dialog) openDialog = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void showHistoryDialog(HWND owner, const std::string& selected) {
    // The list view class is registered before initialise creates the list.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HistoryDialog state;
    state.selected = selected;
    EmptyTemplate form{};
    form.head.style = kDialogStyle;
    // This call is modal: it returns after EndDialog, so state outlives the dialog.
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &form.head, owner, dialogProcedure,
                            reinterpret_cast<LPARAM>(&state));
}

HWND openHistoryDialog() {
    return openDialog;
}
