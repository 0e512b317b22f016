#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/win32/main_window.h"

// Playing the user of the Win32 window and its result dialog from inside the test, on the thread that owns
// them. Texts are UTF-8 here, so that failures read as texts.

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view utf8Text);
std::string windowTextOf(HWND window);

// A tree-view row's text, and the row in `relation` (TVGN_ROOT, TVGN_CHILD, TVGN_NEXT) to `item`.
std::string treeItemText(HWND tree, HTREEITEM item);
HTREEITEM nextTreeItem(HWND tree, HTREEITEM item, WPARAM relation);

// Plays the user in front of the result dialog while `open` runs: `user` gets the dialog once it is up and
// painted, from inside its modal loop, and must see that it closes. Each time the dialog opens (a preview
// and then its real run open it twice) `user` is called again.
class ResultDialogPlayer {
public:
    explicit ResultDialogPlayer(std::function<void(HWND dialog)> user);
    ~ResultDialogPlayer();
    int dialogsSeen() const { return seen_; }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);

    std::function<void(HWND)> user_;
    UINT_PTR timer_ = 0;
    HWND last_ = nullptr;
    int seen_ = 0;
};

// Answers the next message box titled `title` that comes up with its button `button` (IDYES, IDNO, IDOK).
class BoxAnswerer {
public:
    BoxAnswerer(std::wstring title, int button);
    ~BoxAnswerer();
    int boxesAnswered() const { return answered_; }
    // The text of the last box answered, as its label shows it.
    const std::string& lastText() const { return lastText_; }

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);

    std::wstring title_;
    int button_;
    UINT_PTR timer_ = 0;
    int answered_ = 0;
    std::string lastText_;
};

// A key as the user presses it on the dialog's control `control`: the dialog keys reach it through the loop.
void pressKey(HWND control, WPARAM key);

// One result dialog as the user saw it with every file opened.
struct ShownDialog {
    std::string title;
    std::string summary;               // lines joined by "\n"
    bool summaryScrolls = false;       // the summary box has a scroll bar
    int summaryHeight = 0;             // of the summary box
    std::vector<std::string> rows;     // the tree, depth first, each row indented by two spaces a level
    std::vector<std::string> buttons;  // the visible buttons' texts, a disabled one as "(text)"
};

// What `dialog` shows now, after opening every file in its tree as a user would, one by one.
ShownDialog seeDialog(HWND dialog);

// Hands the thread's pending messages to their windows, and takes away a quit request a test window left.
void drainMessages();

// Handles the thread's messages as the program's loop does until `window`'s run (with the dialogs that follow)
// is over, calling `eachTurn` right after the click and between turns while it goes on. Fails after a minute.
void waitForRun(const MainWindow& window, const std::function<void()>& eachTurn = {});
