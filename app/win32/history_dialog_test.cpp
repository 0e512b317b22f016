// The history of runs in the Win32 window, played from inside its modal loops: the list of kept runs, a run
// opened in the result dialog, a run taken back from the list, and the notice of an interrupted last run.
#include "app/win32/history_dialog.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/window_design.h"
#include "app/win32/main_window.h"
#include "app/win32/result_dialog.h"
#include "app/win32/win32_test_support.h"
#include "testsupport/gbk.h"
#include "testsupport/job_run.h"
#include "testsupport/state_folder.h"
#include "testsupport/temp_tree.h"

namespace {

const std::string kDropTable = gbk("1/100 祝福油\r\n1/50 金条\r\n");

// Plays the user through the windows that open one inside another: each step waits until the window it
// expects is up and takes input ("history", "result", or a message box by its title), then acts on it. An
// action posts its clicks and returns. A window acted on is acted on again only after another was over it.
class ModalScript {
public:
    struct Step {
        std::wstring expects;  // L"history", L"result", or a box's title
        std::function<void(HWND)> act;
    };
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
        script = this;
        timer_ = SetTimer(nullptr, 0, 10, tick);
    }
    ~ModalScript() {
        KillTimer(nullptr, timer_);
        script = nullptr;
    }
    bool done() const { return next_ == steps_.size(); }

private:
    static inline ModalScript* script = nullptr;

    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        ModalScript* self = script;
        if (!self || self->done()) return;
        if (self->actedOn_ && (!IsWindow(self->actedOn_) || !IsWindowEnabled(self->actedOn_))) self->actedOn_ = nullptr;
        const std::wstring& expects = self->steps_[self->next_].expects;
        const HWND window = expects == L"history"  ? openHistoryDialog()
                            : expects == L"result" ? openResultDialog()
                                                   : FindWindowW(L"#32770", expects.c_str());
        if (!window || !IsWindowVisible(window) || !IsWindowEnabled(window) || window == self->actedOn_) return;
        self->actedOn_ = window;
        UpdateWindow(window);
        self->steps_[self->next_++].act(window);
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    HWND actedOn_ = nullptr;
    UINT_PTR timer_ = 0;
};

void click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The history's rows as the user reads them, columns joined by " | ".
std::vector<std::string> rowsOf(HWND history) {
    const HWND list = GetDlgItem(history, history_id::列表);
    std::vector<std::string> rows;
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::string row;
        for (int column = 0; column < 7; ++column) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 512;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            row += (column == 0 ? "" : " | ") + utf8(text);
        }
        rows.push_back(row);
    }
    return rows;
}

int chosenRow(HWND history) {
    return static_cast<int>(
        SendMessageW(GetDlgItem(history, history_id::列表), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void choose(HWND history, int index) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(GetDlgItem(history, history_id::列表), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
}

JobResult cleanTree(const TempTree& tree, int stopAfter = -1) {
    JobOptions options;
    options.keepRecord = true;
    options.workers = 1;
    return runTyped(gbk(tree.root()), gbk("祝福油"), options, stopAfter).result;
}

class Win32HistoryTest : public testing::Test {
protected:
    // A window made after the records it should see.
    MainWindow& openWindow() {
        window_ = std::make_unique<MainWindow>();
        EXPECT_TRUE(window_->create());
        window_->showCentred();
        return *window_;
    }

    // Clicks 历史记录 and returns once the history is closed again.
    void clickHistory() {
        const HWND button = GetDlgItem(window_->handle(), control_id::按钮_历史记录);
        SendMessageW(window_->handle(), WM_COMMAND, MAKEWPARAM(control_id::按钮_历史记录, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
    }

    std::string paneText() {
        wchar_t text[256] = {};
        SendMessageW(GetDlgItem(window_->handle(), control_id::状态条1), SB_GETTEXTW, 0,
                     reinterpret_cast<LPARAM>(text));
        return utf8(text);
    }

    void TearDown() override {
        if (window_ && IsWindow(window_->handle())) DestroyWindow(window_->handle());
        window_.reset();
        drainMessages();
    }

    TempTree state_;
    StateFolder stateFolder_{state_.root()};
    std::unique_ptr<MainWindow> window_;
};

// Newest first, each with its columns; 查看 shows the run's result dialog with its removed lines.
TEST_F(Win32HistoryTest, ListsTheRunsAndOpensOne) {
    TempTree first;
    first.write("a.txt", kDropTable);
    ASSERT_FALSE(cleanTree(first).recordName.empty());
    TempTree second;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        second.write(name, kDropTable);
    const JobResult stopped = cleanTree(second, 1);
    ASSERT_TRUE(stopped.stopped);

    openWindow();
    std::vector<std::string> rows;
    ShownDialog opened;
    ModalScript script({
        {L"history",
         [&](HWND history) {
             rows = rowsOf(history);
             choose(history, 1);
             click(history, history_id::查看);
         }},
        {L"result",
         [&](HWND dialog) {
             opened = seeDialog(dialog);
             click(dialog, result_id::确定);
         }},
        {L"history", [&](HWND history) { click(history, history_id::关闭); }},
    });
    clickHistory();
    EXPECT_TRUE(script.done());

    ASSERT_EQ(rows.size(), 2u);
    const std::string stoppedState = "中断（已处理 " + std::to_string(stopped.fileDone) + " / 3）";
    EXPECT_NE(rows[0].find(" | " + second.root() + " | 清理 | 祝福油 | 1 | 1 | "), std::string::npos) << rows[0];
    EXPECT_TRUE(rows[0].ends_with(stoppedState)) << rows[0];
    EXPECT_TRUE(rows[1].ends_with(first.root() + " | 清理 | 祝福油 | 1 | 1 | 完成")) << rows[1];
    EXPECT_EQ(opened.title, "清理结果");
    bool lineShown = false;
    for (const std::string& row : opened.rows)
        lineShown = lineShown || row == "    第 1 行：1/100 祝福油";
    EXPECT_TRUE(lineShown);
    EXPECT_NE(opened.summary.find("祝福油：删除 1 行"), std::string::npos) << opened.summary;
}

// 撤销 asks first: kept, nothing changes; taken back, the tree is as before, the undo's summary shows, and the
// run reads 已撤销.
TEST_F(Win32HistoryTest, UndoesARunFromTheListAfterAsking) {
    const struct {
        const char* name;
        bool yes;
        std::string state;
    } cases[] = {
        {"kept", false, "完成"},
        {"taken back", true, "已撤销"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree caseState;
        const StateFolder caseFolder(caseState.root());
        TempTree tree;
        tree.write("a.txt", kDropTable);
        ASSERT_FALSE(cleanTree(tree).recordName.empty());
        openWindow();
        std::string told;
        std::vector<std::string> after;
        std::vector<ModalScript::Step> steps = {
            {L"history",
             [&](HWND history) {
                 choose(history, 0);
                 click(history, history_id::撤销);
             }},
            {L"撤销", [&](HWND box) { click(box, c.yes ? IDYES : IDNO); }},
        };
        if (c.yes)
            steps.push_back({L"撤销", [&](HWND box) {
                                 for (HWND part = GetWindow(box, GW_CHILD); part; part = GetWindow(part, GW_HWNDNEXT))
                                     if (GetDlgCtrlID(part) == 0xFFFF) told += windowTextOf(part);
                                 click(box, IDOK);
                             }});
        steps.push_back({L"history", [&](HWND history) {
                             after = rowsOf(history);
                             click(history, history_id::关闭);
                         }});
        ModalScript script(std::move(steps));
        clickHistory();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(tree.read("a.txt"), c.yes ? kDropTable : gbk("1/50 金条\r\n"));
        if (c.yes) {
            EXPECT_NE(told.find("撤销完毕。"), std::string::npos) << told;
        }
        ASSERT_FALSE(after.empty());
        EXPECT_TRUE(after.back().ends_with(c.state)) << after.back();
        TearDown();
    }
}

// At start an interrupted last run is named in pane 0; a click there opens the history on it, and once it is
// taken back the notice goes.
TEST_F(Win32HistoryTest, NamesAnInterruptedLastRunAtStart) {
    TempTree tree;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        tree.write(name, kDropTable);
    const JobResult stopped = cleanTree(tree, 1);
    ASSERT_TRUE(stopped.stopped);
    openWindow();
    EXPECT_EQ(paneText(), "上次清理被中断：已处理 " + std::to_string(stopped.fileDone) + " / 3 个文件");

    int chosen = -1;
    ModalScript script({
        {L"history",
         [&](HWND history) {
             chosen = chosenRow(history);
             click(history, history_id::撤销);
         }},
        {L"撤销", [&](HWND box) { click(box, IDYES); }},
        {L"撤销", [&](HWND box) { click(box, IDOK); }},
        {L"history", [&](HWND history) { click(history, history_id::关闭); }},
    });
    NMMOUSE mouse{};
    mouse.hdr.hwndFrom = GetDlgItem(window_->handle(), control_id::状态条1);
    mouse.hdr.idFrom = control_id::状态条1;
    mouse.hdr.code = NM_CLICK;
    mouse.dwItemSpec = 0;
    SendMessageW(window_->handle(), WM_NOTIFY, control_id::状态条1, reinterpret_cast<LPARAM>(&mouse));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(paneText(), "准备就绪...");
}

}  // namespace
