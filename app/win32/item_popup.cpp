/*
 * Offers completions for the item box in a popup list box, fed by notifications the owner window
 * forwards. Each edit of the directory box restarts a timer, and on its expiry settled() passes
 * the directory text and program folder to the gatherer. The gatherer's callback posts
 * kItemsNewsMessage, so itemsArrived() replaces entries_ from the owner's message loop.
 * itemsEdited() filters entries_ by the piece being typed and shows or hides the list, with
 * shownEntries_ mapping rows back to entries. A subclass of the item box sends Up, Down, Enter and
 * Escape to the list while it is visible.
 */
#include "app/win32/item_popup.h"

#include <commctrl.h>

#include <string>

#include "app/core/window_core.h"

namespace {

// Caps the list's height: 3 matches give 3 rows, while 20 give 8 rows and a scroll bar.
constexpr int kRowsShown = 8;
// How long the directory box must rest before its tree is read: each key typed would start a walk otherwise.
constexpr UINT kSettleMs = 400;

std::u16string textOf(HWND box) {
    const int length = GetWindowTextLengthW(box);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // GetWindowTextW returns the count it copied, so the resize drops the terminator room; each
    // unit is then copied to char16_t as it is.
    text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), length + 1)));
    return {text.begin(), text.end()};
}

}  // namespace

ItemPopup::ItemPopup(HWND owner, HWND directoryBox, HWND itemBox)
    : owner_(owner),
      directoryBox_(directoryBox),
      itemBox_(itemBox),
      gatherer_([owner] { PostMessageW(owner, kItemsNewsMessage, 0, 0); }) {
    // An owned popup rather than a child, so it can hang below the box past the window's edge;
    // show() sets its real size.
    list_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"LISTBOX", L"",
                            WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 10, 10, owner,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(list_, WM_SETFONT, SendMessageW(itemBox_, WM_GETFONT, 0, 0), FALSE);
    // this rides along as the subclass data, and the destructor removes the subclass before the
    // object goes away.
    SetWindowSubclass(itemBox_, boxProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    // Starts a gather at once for whatever directory the box already holds.
    settled();
}

ItemPopup::~ItemPopup() {
    RemoveWindowSubclass(itemBox_, boxProcedure, 1);
    if (list_) DestroyWindow(list_);
}

void ItemPopup::directoryEdited() {
    // Reusing the timer id replaces a pending timer, so each key restarts the full wait.
    SetTimer(owner_, kDirectorySettledTimer, kSettleMs, nullptr);
}

void ItemPopup::settled() {
    // One-shot: without this the gather would repeat every kSettleMs.
    KillTimer(owner_, kDirectorySettledTimer);
    gatherer_.gather(textOf(directoryBox_), programFolder());
}

void ItemPopup::itemsArrived() {
    if (const auto items = gatherer_.take()) {
        // The list is hidden because its rows index the old entries.
        entries_ = completionEntries(*items);
        hide();
    }
}

void ItemPopup::itemsEdited() {
    const std::u16string typed = textOf(itemBox_);
    const std::u16string_view piece = lastItemPiece(typed).text;
    std::vector<int> matches;
    // An empty piece matches nothing, which hides the list; for "金币|祝福", only names holding "祝福"
    // match.
    for (int i = 0; !piece.empty() && i < static_cast<int>(entries_.size()); ++i)
        if (entries_[static_cast<std::size_t>(i)].name.find(piece) != std::u16string::npos) matches.push_back(i);
    // Without the focus nothing opens, so a WM_MOVE or text set from code cannot pop it up.
    if (matches.empty() || GetFocus() != itemBox_) return hide();
    show(matches);
}

void ItemPopup::show(const std::vector<int>& matches) {
    shownEntries_ = matches;
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (const int entry : matches)
        SendMessageW(list_, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(entries_[static_cast<std::size_t>(entry)].shown.c_str()));
    // Preselecting the first row lets Enter take it straight away.
    SendMessageW(list_, LB_SETCURSEL, 0, 0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    RECT box;
    GetWindowRect(itemBox_, &box);
    const int rowHeight = static_cast<int>(SendMessageW(list_, LB_GETITEMHEIGHT, 0, 0));
    const int rows = static_cast<int>(matches.size()) < kRowsShown ? static_cast<int>(matches.size()) : kRowsShown;
    // Three 16-pixel rows give a 52-pixel list; SWP_NOACTIVATE keeps the focus in the box, whose
    // WM_KILLFOCUS would hide it.
    SetWindowPos(list_, HWND_TOPMOST, box.left, box.bottom, box.right - box.left, rows * rowHeight + 4,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void ItemPopup::hide() {
    ShowWindow(list_, SW_HIDE);
}

void ItemPopup::take(int row) {
    // Also rejects LB_ERR (-1), returned when no row is selected.
    if (row < 0 || row >= static_cast<int>(shownEntries_.size())) return;
    const std::u16string completed =
        withLastPiece(textOf(itemBox_), entries_[static_cast<std::size_t>(shownEntries_[row])].name);
    hide();
    SetWindowTextW(itemBox_, reinterpret_cast<const wchar_t*>(completed.c_str()));
    // The caret goes after the completed text.
    SendMessageW(itemBox_, EM_SETSEL, completed.size(), completed.size());
    hide();  // setting the text told EN_CHANGE, which may have offered the list again
}

void ItemPopup::move(int step) {
    const int count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    int row = static_cast<int>(SendMessageW(list_, LB_GETCURSEL, 0, 0)) + step;
    // Clamps to the ends: with 3 rows, Down on row 2 stays on row 2.
    row = row < 0 ? 0 : row >= count ? count - 1 : row;
    SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

bool ItemPopup::listCommand(WPARAM wParam, LPARAM lParam) {
    // A popup has no control id: the list is known by its handle.
    if (!list_ || reinterpret_cast<HWND>(lParam) != list_) return false;
    // LB_SETCURSEL (Up and Down in the box) tells nothing: a change of selection is a click in the list.
    if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) {
        take(static_cast<int>(SendMessageW(list_, LB_GETCURSEL, 0, 0)));
        // Typing carries on in the item box after a click in the list.
        SetFocus(itemBox_);
    }
    return true;
}

LRESULT CALLBACK ItemPopup::boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data) {
    auto* self = reinterpret_cast<ItemPopup*>(data);
    // While the list is hidden, every message passes to the box unchanged.
    if (self->shown()) {
        switch (message) {
            case WM_GETDLGCODE:
                // With the list open, Enter and Escape are the list's, not the window's 开始清理 and close.
                if (lParam && (reinterpret_cast<MSG*>(lParam)->wParam == VK_RETURN ||
                               reinterpret_cast<MSG*>(lParam)->wParam == VK_ESCAPE))
                    return DLGC_WANTALLKEYS;
                break;
            case WM_KEYDOWN:
                if (wParam == VK_DOWN || wParam == VK_UP) {
                    self->move(wParam == VK_DOWN ? 1 : -1);
                    return 0;
                }
                if (wParam == VK_RETURN) {
                    self->take(static_cast<int>(SendMessageW(self->list_, LB_GETCURSEL, 0, 0)));
                    return 0;
                }
                if (wParam == VK_ESCAPE) {
                    self->hide();
                    return 0;
                }
                break;
            case WM_CHAR:
                if (wParam == L'\r' || wParam == 0x1B) return 0;  // no beep for the keys taken above
                break;
            case WM_KILLFOCUS:
                self->hide();
                break;
            default:
                break;
        }
    }
    // Lets go of the subclass when the box is destroyed before the popup.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(box, boxProcedure, id);
    return DefSubclassProc(box, message, wParam, lParam);
}
