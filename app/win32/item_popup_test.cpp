#include "app/win32/item_popup.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/core/window_design.h"
#include "app/win32/main_window.h"
#include "app/win32/win32_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

// Runs the window's messages until `done` holds, for at most ten seconds.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The visible list the window owns, or none.
HWND shownList(HWND owner) {
    struct Search {
        HWND owner;
        HWND found = nullptr;
    } search{owner};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (GetWindow(window, GW_OWNER) == s->owner && IsWindowVisible(window) && lstrcmpiW(name, L"LISTBOX") == 0)
                s->found = window;
            return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Choosing a tree gathers the items its drop lines name; typing the next item lists those that hold what was
// typed, each with its count; Down and Enter take one, completing only the last piece; Escape closes the list
// and leaves the window open.
TEST(Win32ItemPopup, OffersTheTreesItemsForThePieceBeingTyped) {
    TempTree tree;
    tree.write("a.txt", gbk("1/1 超级祝福油\r\n1/2 祝福油\r\n1/3 金币\r\n;1/1 祝福之水\r\n"));
    tree.write("b.txt", gbk("1/9 祝福油\r\n"));
    MainWindow window;
    ASSERT_TRUE(window.create());
    window.showCentred();
    const HWND directory = GetDlgItem(window.handle(), control_id::编辑框1);
    const HWND items = GetDlgItem(window.handle(), control_id::编辑框2);
    SetWindowTextW(directory, wide(tree.root()).c_str());
    SetFocus(items);
    // The items arrive in the background; typing offers them once they are there.
    HWND list = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        SetWindowTextW(items, L"金币|祝福");
        list = shownList(window.handle());
        return list != nullptr;
    }));
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2) << "祝福油 and 超级祝福油, not the comment's 祝福之水";
    wchar_t first[32] = {};
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(utf8(first), "祝福油（2 行）");
    SendMessageW(items, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(items, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(windowTextOf(items), "金币|超级祝福油");
    EXPECT_EQ(shownList(window.handle()), nullptr);

    SetWindowTextW(items, L"超级");
    ASSERT_NE(shownList(window.handle()), nullptr);
    SendMessageW(items, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(shownList(window.handle()), nullptr);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
    DestroyWindow(window.handle());
    drainMessages();
}

// With the list open, one click on 开始清理 starts the run: the press takes the focus from the item box, which
// closes the list, and the button does what it does.
TEST(Win32ItemPopup, AnOpenListDoesNotSwallowAClick) {
    TempTree tree;
    tree.write("a.txt", gbk("1/1 祝福油\r\n1/2 金币\r\n"));
    MainWindow window;
    ASSERT_TRUE(window.create());
    window.showCentred();
    const HWND items = GetDlgItem(window.handle(), control_id::编辑框2);
    SetWindowTextW(GetDlgItem(window.handle(), control_id::编辑框1), wide(tree.root()).c_str());
    SetFocus(items);
    ASSERT_TRUE(pumpUntil([&] {
        SetWindowTextW(items, L"祝福");
        return shownList(window.handle()) != nullptr;
    }));
    SetWindowTextW(items, L"祝福油");
    ASSERT_NE(shownList(window.handle()), nullptr);
    int seen = 0;
    ResultDialogPlayer user([&](HWND dialog) {
        ++seen;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    const HWND start = GetDlgItem(window.handle(), control_id::按钮1);
    // A mouse press on a button takes the focus first; the button clicks on the release.
    SetFocus(start);
    EXPECT_EQ(shownList(window.handle()), nullptr);
    SendMessageW(start, BM_CLICK, 0, 0);
    waitForRun(window);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(tree.read("a.txt"), gbk("1/2 金币\r\n"));
    DestroyWindow(window.handle());
    drainMessages();
}

}  // namespace
