// A run from the window's buttons, over a shell that only records what it is asked to draw: the job on its own
// thread, its news taken on the test's thread (the window's) after each wake-up.
#include "app/core/window_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/window_design.h"
#include "sys/codepage.h"
#include "testsupport/gbk.h"
#include "testsupport/reference_models.h"
#include "testsupport/temp_tree.h"

namespace {

// What the window shows, as UTF-8 (U+FFFD included), so that failures read as text.
std::string utf8Of(std::u16string_view text) {
    return utf8OfUnits(text);
}

class RecordingShell final : public WindowShell {
public:
    std::u16string directory;
    std::u16string items;
    bool record = false;                   // 标签_提示2
    bool keepFormat = false;               // 选择框1
    std::map<int, bool> enabled;           // each control's last state
    std::vector<bool> allEnabledAtStatus;  // whether every run control was enabled at each status text
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<JobResult> results;
    int remembered = 0;
    bool closed = false;
    std::function<void()> onStatus;

    std::u16string boxText(bool isDirectory) override { return isDirectory ? directory : items; }
    void enableControl(int id, bool on) override { enabled[id] = on; }
    bool ticked(int id) override {
        return id == control_id::标签_提示2 ? record : id == control_id::选择框1 && keepFormat;
    }
    void rememberInputs() override { ++remembered; }
    void setStatusText(std::u16string_view text) override {
        statuses.push_back(utf8Of(text));
        bool all = true;
        for (const auto& [id, on] : enabled)
            all = all && on;
        allEnabledAtStatus.push_back(all);
        if (onStatus) onStatus();
    }
    void showMessage(std::u16string_view text, std::u16string_view caption) override {
        messages.push_back(utf8Of(text) + " | " + utf8Of(caption));
    }
    bool showResult(JobResult result) override {
        results.push_back(std::move(result));
        return false;
    }
    void closeNow() override { closed = true; }
    void wake() override {
        const std::lock_guard<std::mutex> lock(lock_);
        ++wakes_;
        woken_.notify_one();
    }

    // Plays the window's loop: takes the news after each wake-up until the run is over.
    void loopUntilOver(WindowRun& run) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (run.running()) {
            std::unique_lock<std::mutex> lock(lock_);
            ASSERT_TRUE(woken_.wait_until(lock, deadline, [&] { return wakes_ > 0; })) << "never woken";
            wakes_ = 0;
            lock.unlock();
            run.takeNews();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

std::u16string utf16Of(const std::string& utf8) {
    return gbkToUtf16(utf8ToGbk(utf8, '?'));
}

const std::string kTable = gbk("1/100 祝福油\r\n1/50 金条\r\n");

TEST(WindowRun, RunsOffTheWindowsThreadAndShowsItsEnd) {
    TempTree tree;
    for (int i = 0; i < 50; ++i)
        tree.write("d/" + std::to_string(i) + ".txt", kTable);
    RecordingShell shell;
    shell.directory = utf16Of(tree.root());
    shell.items = u"祝福油";
    WindowRun run(shell, {});
    run.start(false);
    ASSERT_TRUE(run.running());
    for (const ControlDesign& design : controlDesigns()) {
        if (design.disabledDuringRun) {
            EXPECT_FALSE(shell.enabled.at(design.id)) << utf8Of(design.name);
        }
    }
    shell.loopUntilOver(run);

    ASSERT_EQ(shell.results.size(), 1u);
    EXPECT_EQ(shell.results[0].fileDone, 50);
    EXPECT_EQ(tree.read("d/7.txt"), gbk("1/50 金条\r\n"));
    ASSERT_FALSE(shell.statuses.empty());
    EXPECT_EQ(shell.statuses.back(), "处理完成：50 / 50");
    // Before the end only progress shows, each one further on, with the controls still greyed out.
    for (std::size_t i = 0; i + 1 < shell.statuses.size(); ++i) {
        EXPECT_TRUE(shell.statuses[i].starts_with("正在处理第：")) << shell.statuses[i];
        EXPECT_FALSE(shell.allEnabledAtStatus[i]);
    }
    // 按钮_停止 works only while a run goes on.
    for (const auto& [id, on] : shell.enabled)
        EXPECT_EQ(on, id != control_id::按钮_停止) << id;
    EXPECT_EQ(shell.remembered, 1);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_FALSE(shell.closed);
}

TEST(WindowRun, AProblemWithWhatWasTypedStartsNothing) {
    TempTree tree;
    tree.write("a.txt", kTable);
    struct Case {
        const char* name;
        std::u16string directory;
        std::u16string items;
        std::string message;
    };
    const Case cases[] = {
        {"no directory", u"  ", u"祝福油", "请输入怪物目录 | "},
        {"a missing one", utf16Of(tree.path("无")), u"祝福油", "目录不存在：" + tree.path("无") + " | 检测结果"},
        {"no items", utf16Of(tree.root()), u" | ", "没有要删除的物品。 | "},
        {"an item GBK lacks, which the box gives as FF", utf16Of(tree.root()), u"a😀b",
         "物品中有 GBK 无法表示的字符：a\uFFFDb | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingShell shell;
        shell.directory = c.directory;
        shell.items = c.items;
        WindowRun run(shell, {});
        run.start(false);
        EXPECT_FALSE(run.running());
        EXPECT_EQ(shell.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(shell.enabled.empty()) << "no control was greyed out";
        EXPECT_TRUE(shell.results.empty());
        EXPECT_EQ(shell.remembered, 0);
    }
    EXPECT_EQ(tree.read("a.txt"), kTable);
}

// The check boxes become the run's options: 选择框1 the keep-format mode in a preview and a cleaning alike,
// 标签_提示2 a record for a real run only.
TEST(WindowRequest, TheCheckBoxesBecomeTheRunsOptions) {
    TempTree tree;
    tree.write("a.txt", kTable);
    struct Case {
        const char* name;
        bool dryRun, record, keepFormat;
        bool wantRecord;
    };
    const Case cases[] = {
        {"cleaning, both ticked", false, true, true, true},
        {"cleaning, only 选择框1", false, false, true, false},
        {"cleaning, only 标签_提示2", false, true, false, true},
        {"preview, both ticked", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingShell shell;
        shell.directory = utf16Of(tree.root());
        shell.items = u"祝福油";
        shell.record = c.record;
        shell.keepFormat = c.keepFormat;
        const auto request = windowRequest(shell, c.dryRun, {});
        ASSERT_TRUE(std::holds_alternative<CleanRequest>(request));
        const JobOptions& options = std::get<CleanRequest>(request).options;
        EXPECT_EQ(options.dryRun, c.dryRun);
        EXPECT_EQ(options.keepFormat, c.keepFormat);
        EXPECT_EQ(options.keepRecord, c.wantRecord);
    }
}

// A tree of drop tables that a run takes a while over, and a shell typed for it.
struct LongRun {
    static constexpr int kFiles = 2000;
    TempTree tree;
    RecordingShell shell;
    LongRun() {
        for (int i = 0; i < kFiles; ++i)
            tree.write("d/" + std::to_string(i) + ".txt", kTable);
        shell.directory = utf16Of(tree.root());
        shell.items = u"祝福油";
    }
    // How many tables were cleaned; each is whole, old or new.
    int cleaned() const {
        int count = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string bytes = tree.read("d/" + std::to_string(i) + ".txt");
            count += bytes != kTable;
            if (bytes != kTable) {
                EXPECT_EQ(bytes, gbk("1/50 金条\r\n")) << i;
            }
        }
        return count;
    }
};

// A close during the run stops it after the files in progress; the window then closes and shows nothing more.
TEST(WindowRun, ACloseDuringTheRunStopsItAndThenClosesTheWindow) {
    LongRun one;
    WindowRun run(one.shell, {});
    bool asked = false;
    one.shell.onStatus = [&] {
        if (asked) return;
        asked = true;
        EXPECT_FALSE(run.mayCloseNow()) << "held back while the run goes on";
    };
    run.start(false);
    one.shell.loopUntilOver(run);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(one.shell.closed);
    EXPECT_TRUE(one.shell.results.empty()) << "no result dialog once the window is going";
    EXPECT_TRUE(run.mayCloseNow());
    const int cleaned = one.cleaned();
    EXPECT_GE(cleaned, 1);
    EXPECT_LT(cleaned, LongRun::kFiles) << "files kept starting after the close";
}

// A window destroyed during a run (its program ending) waits for the run to stop; nothing wakes it after.
TEST(WindowRun, GoingAwayDuringARunStopsItAndWaits) {
    LongRun one;
    {
        WindowRun run(one.shell, {});
        run.start(false);
    }
    EXPECT_LT(one.cleaned(), LongRun::kFiles);
    EXPECT_TRUE(one.shell.results.empty());
}

// The folder picker starts where a run would look: a relative directory below the program's folder.
TEST(FolderTyped, IsTakenAsARunTakesIt) {
    struct Case {
        const char* name;
        std::u16string typed;
        std::filesystem::path want;
    };
    const std::filesystem::path program = std::filesystem::path("/opt") / "velmora";
    const Case cases[] = {
        {"empty", u"", {}},
        {"blanks only", u" \u3000 ", {}},
        {"relative", u"drops", program / "drops"},
        {"relative, trimmed and unquoted", u"  \"drops\" ", program / "drops"},
        {"absolute", u"/srv/MonItems", std::filesystem::path("/srv/MonItems")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (c.want.is_absolute() && c.typed.starts_with(u"/")) GTEST_SKIP() << "Linux only: / is no root on Windows";
#endif
        EXPECT_EQ(folderTyped(c.typed, program), c.want);
    }
    EXPECT_EQ(folderTyped(u"drops", {}), std::filesystem::path("drops")) << "no program folder: as typed";
}

}  // namespace
