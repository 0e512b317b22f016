// The Win32 window built in the test: the design mapped onto child windows, the Tab order, the kept inputs,
// folders dropped on it, and a run from its buttons (greyed-out controls, the record switch, a close during the
// result dialog). The user's kept inputs in the registry are set aside for each test and put back after it.
#include "app/win32/main_window.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <commctrl.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/window_design.h"
#include "app/win32/result_dialog.h"
#include "app/win32/user_settings.h"
#include "app/win32/win32_test_support.h"
#include "clean/run_record.h"
#include "clean/undo.h"
#include "testsupport/gbk.h"
#include "testsupport/temp_tree.h"

namespace {

class Win32WindowTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char16_t* name : {kDirectorySetting, kItemsSetting, kKeepFormatSetting})
            kept_[name] = readUserSetting(name);
        clearSettings();
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->create());
        window_->showCentred();
    }

    void TearDown() override {
        if (window_ && IsWindow(window_->handle())) DestroyWindow(window_->handle());
        window_.reset();
        drainMessages();
        clearSettings();
        for (const auto& [name, value] : kept_)
            if (value) writeUserSetting(name, *value);
    }

    static void clearSettings() {
        const std::wstring key = L"Software\\" + std::wstring(designText(kSettingsName));
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    }

    // A fresh window, as at the program's next start.
    void restart() {
        DestroyWindow(window_->handle());
        drainMessages();
        window_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(window_->create());
        window_->showCentred();
    }

    HWND child(int id) const { return GetDlgItem(window_->handle(), id); }
    std::string text(int id) const { return windowTextOf(child(id)); }
    void setText(int id, const std::string& utf8Text) const { SetWindowTextW(child(id), wide(utf8Text).c_str()); }
    DWORD style(int id) const { return static_cast<DWORD>(GetWindowLongPtrW(child(id), GWL_STYLE)); }
    // The caret of an edit box, where nothing is selected; -1 when something is.
    int caret(int id) const {
        DWORD from = 0, to = 0;
        SendMessageW(child(id), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return from == to ? static_cast<int>(to) : -1;
    }
    void click(int id) const { SendMessageW(child(id), BM_CLICK, 0, 0); }

    std::map<const char16_t*, std::optional<std::wstring>> kept_;
    std::unique_ptr<MainWindow> window_;
};

std::string className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return utf8(name);
}

// A drop of `paths` as the shell makes it: a DROPFILES block and the names, each ended by 0, then one more 0.
HDROP dropOf(const std::vector<std::wstring>& paths) {
    std::wstring names;
    for (const std::wstring& path : paths)
        names += path + L'\0';
    names += L'\0';
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// The client rectangle of a child window.
RECT placeOf(HWND child) {
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

}  // namespace

TEST_F(Win32WindowTest, EveryControlIsMadeFromItsDesignRow) {
    RECT client;
    GetClientRect(window_->handle(), &client);
    EXPECT_EQ(client.right, kClientWidth);
    EXPECT_EQ(client.bottom, kClientHeight);
    EXPECT_EQ(windowTextOf(window_->handle()), "Velmora");
    const std::map<ControlKind, std::string> classes = {{ControlKind::label, "Static"},
                                                        {ControlKind::editBox, "Edit"},
                                                        {ControlKind::pushButton, "Button"},
                                                        {ControlKind::checkBox, "Button"},
                                                        {ControlKind::statusBar, "msctls_statusbar32"}};
    for (const ControlDesign& design : controlDesigns()) {
        SCOPED_TRACE(utf8(designText(design.name)));
        const HWND control = child(design.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(className(control), classes.at(design.kind));
        EXPECT_EQ((style(design.id) & WS_TABSTOP) != 0, design.tabStop);
        const RECT place = placeOf(control);
        if (design.kind == ControlKind::statusBar) {
            // Docked by the bar itself along the bottom edge, the whole width.
            EXPECT_EQ(place.left, 0);
            EXPECT_EQ(place.right, kClientWidth);
            EXPECT_EQ(place.bottom, kClientHeight);
            continue;
        }
        EXPECT_EQ(place.left, design.x);
        EXPECT_EQ(place.top, design.y);
        EXPECT_EQ(place.right - place.left, design.width);
        EXPECT_EQ(place.bottom - place.top, design.height);
        EXPECT_EQ(text(design.id), utf8(designText(design.text)));
        const DWORD type = style(design.id) & BS_TYPEMASK;
        if (design.kind == ControlKind::pushButton) {
            EXPECT_EQ(type, static_cast<DWORD>(BS_PUSHBUTTON));
        }
        if (design.kind == ControlKind::checkBox) {
            EXPECT_EQ(type, static_cast<DWORD>(BS_AUTOCHECKBOX));
            EXPECT_EQ(IsDlgButtonChecked(window_->handle(), design.id),
                      static_cast<UINT>(design.checkedAtStart ? BST_CHECKED : BST_UNCHECKED));
        }
        if (design.kind == ControlKind::editBox) {
            EXPECT_EQ(SendMessageW(control, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE) << "no practical limit";
        }
    }
    const HWND bar = child(control_id::状态条1);
    int edges[2] = {};
    ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges)), 2);
    EXPECT_EQ(edges[0], 362);
    EXPECT_EQ(edges[1], 462);
    for (int pane = 0; pane < 2; ++pane) {
        wchar_t paneText[64] = {};
        SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(paneText));
        EXPECT_EQ(utf8(paneText), utf8(designText(paneDesigns()[static_cast<std::size_t>(pane)].text)));
    }
}

// Tab goes 编辑框1 → 编辑框2 → 预览 → 开始清理 and round again; labels, "…" and the check box are clicked only.
TEST_F(Win32WindowTest, TabGoesThroughTheBoxesAndTheButtons) {
    std::vector<int> order;
    HWND at = child(control_id::编辑框1);
    for (int i = 0; i < 4; ++i) {
        at = GetNextDlgTabItem(window_->handle(), at, FALSE);
        order.push_back(GetDlgCtrlID(at));
    }
    EXPECT_EQ(order,
              (std::vector<int>{control_id::编辑框2, control_id::按钮_预览, control_id::按钮1, control_id::编辑框1}));
}

// The boxes and 选择框1 start with the last run's inputs, else the design's (the D: path stays on Windows),
// the caret after the last character.
TEST_F(Win32WindowTest, KeptInputsFillTheBoxesWithTheCaretAtTheEnd) {
    const auto keepFormat = [this] {
        return IsDlgButtonChecked(window_->handle(), control_id::选择框1) == BST_CHECKED;
    };
    EXPECT_EQ(text(control_id::编辑框1), "D:\\MirServer\\Mir200\\Envir\\MonItems");
    EXPECT_EQ(caret(control_id::编辑框1), 34);
    EXPECT_EQ(text(control_id::编辑框2), "");
    EXPECT_FALSE(keepFormat());

    writeUserSetting(kDirectorySetting, L"E:\\怪物");
    writeUserSetting(kItemsSetting, L"祝福油|银条");
    writeUserSetting(kKeepFormatSetting, L"1");
    restart();
    EXPECT_EQ(text(control_id::编辑框1), "E:\\怪物");
    EXPECT_EQ(caret(control_id::编辑框1), 5);
    EXPECT_EQ(text(control_id::编辑框2), "祝福油|银条");
    EXPECT_EQ(caret(control_id::编辑框2), 6);
    EXPECT_TRUE(keepFormat());

    writeUserSetting(kKeepFormatSetting, L"0");
    restart();
    EXPECT_FALSE(keepFormat());
}

// A column copied from a spreadsheet arrives whole in 编辑框2, CR LF and all, where a single-line box would
// keep its first line only: by Ctrl+V (the character it types) and by the context menu's 粘贴 (WM_PASTE).
TEST_F(Win32WindowTest, APastedColumnKeepsItsLineBreaks) {
    const std::wstring column = L"祝福油\r\n超级祝福油\r\n银条\r\n";
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        DWORD selectFrom, selectTo;  // in "金条|苹果" before the paste
        std::string want;
    };
    const Case cases[] = {
        {"Ctrl+V after the text", WM_CHAR, 0x16, 5, 5, "金条|苹果祝福油\r\n超级祝福油\r\n银条\r\n"},
        {"粘贴 over a selection", WM_PASTE, 0, 3, 5, "金条|祝福油\r\n超级祝福油\r\n银条\r\n"},
    };
    ASSERT_TRUE(OpenClipboard(window_->handle()));
    EmptyClipboard();
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (column.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), column.c_str(), (column.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND box = child(control_id::编辑框2);
        setText(control_id::编辑框2, "金条|苹果");
        SetFocus(box);
        SendMessageW(box, EM_SETSEL, c.selectFrom, c.selectTo);
        SendMessageW(box, c.message, c.wParam, 0);
        EXPECT_EQ(text(control_id::编辑框2), c.want);
        EXPECT_EQ(caret(control_id::编辑框2), static_cast<int>(wide(c.want).size())) << "the caret after the paste";
    }
}

// The first folder of a drop fills 编辑框1, caret at its end; files are refused, and nothing is taken while a
// run has the box greyed out.
TEST_F(Win32WindowTest, ADroppedFolderFillsTheDirectoryBox) {
    TempTree tree;
    tree.write("怪物/a.txt", "1/100 x\r\n");
    tree.mkdir("其他");
    const std::wstring folder = wide(tree.path("怪物"));
    const std::wstring other = wide(tree.path("其他"));
    const std::wstring file = wide(tree.path("怪物/a.txt"));
    const std::string typed = "D:\\typed";
    struct Case {
        const char* name;
        std::vector<std::wstring> paths;
        bool boxDisabled;
        std::string want;
    };
    const Case cases[] = {
        {"a folder", {folder}, false, utf8(folder)},
        {"a file", {file}, false, typed},
        {"a file, then folders", {file, folder, other}, false, utf8(folder)},
        {"a folder during a run", {folder}, true, typed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setText(control_id::编辑框1, typed);
        EnableWindow(child(control_id::编辑框1), c.boxDisabled ? FALSE : TRUE);
        SendMessageW(window_->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(c.paths)), 0);
        EnableWindow(child(control_id::编辑框1), TRUE);
        EXPECT_EQ(text(control_id::编辑框1), c.want);
        if (c.want != typed) {
            EXPECT_EQ(caret(control_id::编辑框1), static_cast<int>(wide(c.want).size()));
        }
    }
}

// During a preview every control the design marks is greyed out, the rest stay as they were; afterwards all
// are enabled, the focus is back on the button clicked, the inputs are kept, and nothing was written. 开始清理
// in its dialog runs the real job, which keeps a record only with 标签_提示2 ticked. 选择框1 is kept with the
// inputs.
TEST_F(Win32WindowTest, ARunGreysOutItsControlsAndThePreviewLeadsToTheRealRun) {
    struct Case {
        const char* name;
        bool ticked;
        bool keepFormat;
        std::vector<std::string> realRunButtons;
    };
    const Case cases[] = {
        {"record kept", true, false, {"打开记录文件夹", "撤销本次清理", "确定"}},
        {"no record, only the matched lines cut", false, true, {"(打开记录文件夹)", "(撤销本次清理)", "确定"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("a.txt", gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
        setText(control_id::编辑框1, tree.root());
        setText(control_id::编辑框2, "祝福油");
        CheckDlgButton(window_->handle(), control_id::标签_提示2, c.ticked ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(window_->handle(), control_id::选择框1, c.keepFormat ? BST_CHECKED : BST_UNCHECKED);

        std::map<int, bool> seen;
        std::vector<ShownDialog> dialogs;
        std::string treeDuringPreview;
        ResultDialogPlayer user([&](HWND dialog) {
            dialogs.push_back(seeDialog(dialog));
            if (dialogs.size() == 1) treeDuringPreview = tree.read("a.txt");
            const int button = dialogs.size() == 1 ? result_id::开始清理 : result_id::确定;
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
        });
        SetFocus(child(control_id::按钮_预览));
        click(control_id::按钮_预览);
        waitForRun(*window_, [&] {
            for (const ControlDesign& design : controlDesigns())
                seen[design.id] = IsWindowEnabled(child(design.id)) != FALSE;
        });

        ASSERT_FALSE(seen.empty()) << "the run was never seen going on";
        for (const ControlDesign& design : controlDesigns()) {
            SCOPED_TRACE(utf8(designText(design.name)));
            // 按钮_停止 works only while a run goes on.
            const bool stop = design.id == control_id::按钮_停止;
            EXPECT_EQ(seen[design.id], !design.disabledDuringRun);
            EXPECT_EQ(IsWindowEnabled(child(design.id)) != FALSE, !stop);
        }
        EXPECT_EQ(GetFocus(), child(control_id::按钮_预览));
        EXPECT_EQ(treeDuringPreview, gbk("1/100 祝福油\r\n1/50 苹果\r\n"));
        EXPECT_EQ(tree.read("a.txt"), gbk("1/50 苹果\r\n"));
        ASSERT_EQ(dialogs.size(), 2u);
        EXPECT_EQ(dialogs[0].title, "预览");
        EXPECT_EQ(dialogs[1].title, "清理结果");
        EXPECT_EQ(dialogs[1].buttons, c.realRunButtons);
        EXPECT_EQ(readUserSetting(kDirectorySetting), wide(tree.root()));
        EXPECT_EQ(readUserSetting(kItemsSetting), L"祝福油");
        EXPECT_EQ(readUserSetting(kKeepFormatSetting), c.keepFormat ? L"1" : L"0");
    }
}

// A close of the window while the result dialog is open takes the dialog along.
TEST_F(Win32WindowTest, ACloseDuringTheResultDialogTakesItAlong) {
    TempTree tree;
    tree.write("a.txt", gbk("1/100 祝福油\r\n"));
    setText(control_id::编辑框1, tree.root());
    setText(control_id::编辑框2, "祝福油");
    const HWND window = window_->handle();
    ResultDialogPlayer user([window](HWND) { PostMessageW(window, WM_CLOSE, 0, 0); });
    click(control_id::按钮_预览);
    waitForRun(*window_);
    EXPECT_EQ(user.dialogsSeen(), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(openResultDialog(), nullptr);
}

// 停止 ends a run as a close does, after the files in progress, but the window stays: the run's record ends as
// stopped, and an undo of it takes every changed file back.
TEST_F(Win32WindowTest, StopEndsTheRunAndUndoTakesItBack) {
    constexpr int kFiles = 2000;
    constexpr int kStopAfter = 5;
    const std::string table = gbk("1/100 祝福油\r\n1/50 苹果\r\n");
    const std::string kept = gbk("1/50 苹果\r\n");
    TempTree tree;
    for (int i = 0; i < kFiles; ++i)
        tree.write("d/" + std::to_string(i) + ".txt", table);
    setText(control_id::编辑框1, tree.root());
    setText(control_id::编辑框2, "祝福油");
    EXPECT_FALSE(IsWindowEnabled(child(control_id::按钮_停止))) << "停止 works only during a run";
    bool sent = false;
    bool backupBoxGreyed = false;
    ResultDialogPlayer user([](HWND dialog) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(result_id::确定, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, result_id::确定)));
    });
    click(control_id::按钮1);
    waitForRun(*window_, [&] {
        backupBoxGreyed = backupBoxGreyed || !IsWindowEnabled(child(control_id::标签_提示2));
        wchar_t status[64] = {};
        SendMessageW(child(control_id::状态条1), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
        const std::string shown = utf8(status);
        const std::string prefix = "正在处理第：";
        if (sent || shown.rfind(prefix, 0) != 0 || std::atoi(shown.c_str() + prefix.size()) < kStopAfter) return;
        sent = true;
        click(control_id::按钮_停止);
    });
    ASSERT_TRUE(sent);
    EXPECT_TRUE(backupBoxGreyed);
    EXPECT_TRUE(IsWindow(window_->handle()));
    EXPECT_EQ(user.dialogsSeen(), 1);
    int cleaned = 0;
    for (int i = 0; i < kFiles; ++i)
        cleaned += tree.read("d/" + std::to_string(i) + ".txt") == kept;
    EXPECT_GE(cleaned, kStopAfter);
    EXPECT_LT(cleaned, kFiles);
    const std::vector<RunManifest> runs = listRunManifests();
    const auto run =
        std::find_if(runs.begin(), runs.end(), [&](const RunManifest& r) { return r.tree == tree.root(); });
    ASSERT_NE(run, runs.end());
    EXPECT_EQ(run->ended, "stopped");
    const UndoResult undone = undoRun(run->name);
    EXPECT_TRUE(undone.ran) << undone.refusal;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(tree.read("d/" + std::to_string(i) + ".txt"), table) << i;
}
