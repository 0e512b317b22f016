#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/window_design.h"
#include "clean/check.h"
#include "clean/find.h"
#include "clean/job.h"
#include "clean/request.h"

// What both windows do the same way, over what each shell provides: the program's start-up order, a run from
// the window's buttons on a thread of its own with its progress and result, and a close asked for during it.
// Centring is centredPosition() in app/core/main_window.h.

// The steps of a start whose form differs by toolkit, in the order runWindowProgram takes them.
struct ProgramShell {
    // Shows an error that ends the program before or instead of its window.
    void (*showFatalError)(std::u16string_view text);
    // Builds the window, centres it on the primary screen, shows it and runs the message loop until it is
    // closed: the loop's exit status, or nothing when the window could not be made.
    std::optional<int> (*runWindow)();
};

// The whole program once the toolkit is up: refuses to start without a code page 936 converter, then runs the
// window. Gives the exit status: the loop's, or -1 after a fatal error (which was shown).
int runWindowProgram(const ProgramShell& shell);

// The folder that holds the program: relative directories typed into 编辑框1 are taken below it, wherever the
// program was started from. Empty when the system does not say.
std::filesystem::path programFolder();

// The folder that what 编辑框1 holds names, for the folder picker to start in: trimmed, and a relative one taken
// below `programDir` as a run takes it ("drops" → <program folder>/drops); "" stays "".
std::filesystem::path folderTyped(std::u16string_view typed, const std::filesystem::path& programDir);

// What a run from a window ends with: a cleaning's or an edit's result, a look's (find) or a check's.
using WindowResult = std::variant<JobResult, FindResult, CheckResult>;

// A run as a window starts it, on the job's thread: the request is made already.
using WindowJob = std::function<WindowResult(JobSink& sink, std::stop_token stop)>;

// What a window toolkit does for WindowRun. Every call comes on the window's thread but wake().
class WindowShell {
public:
    // The text of 编辑框1 (`directory`) or 编辑框2, as typed.
    virtual std::u16string boxText(bool directory) = 0;
    // Greys out the control with the given control_id, or enables it again.
    virtual void enableControl(int id, bool enabled) = 0;
    // Whether the check box with the given control_id is ticked: 标签_提示2 (keep a record of the run) or 选择框1
    // (only cut the matched lines out).
    virtual bool ticked(int id) = 0;
    // Keeps both boxes' texts and 选择框1 as the user's last inputs, filled in at the next start.
    virtual void rememberInputs() = 0;
    // Replaces the text of the status bar's first pane.
    virtual void setStatusText(std::u16string_view text) = 0;
    // A modal box with one OK button; an empty caption titles it "信息：".
    virtual void showMessage(std::u16string_view text, std::u16string_view caption) = 0;
    // Shows the result dialog (its preview form for a dry run) and waits until it is closed. True when the
    // user chose there to clean for real, which only a preview offers.
    virtual bool showResult(JobResult result) = 0;
    // Shows what a look or a check found in the result dialog's form and waits until it is closed. Only the
    // operations window starts these; the main window never hears them.
    virtual void showFound(FindResult result) { (void)result; }
    virtual void showChecked(CheckResult result) { (void)result; }
    // The job a click on 预览 (`dryRun`) or on the real run asks for, from what the window shows now, or the
    // problem that stops it (one with an empty message when the user chose not to run: nothing is shown). The
    // main window's is windowRequest() run by runClean, after guardRun's questions (app/core/run_guards.h),
    // which the real run a preview's dialog starts does not ask again (`afterPreview`); the operations window
    // makes its own (app/core/operations_view.h).
    virtual std::variant<WindowJob, InputProblem> job(bool dryRun, const std::filesystem::path& programDir);
    // Set by WindowRun while it makes the real run that a preview's dialog asked for.
    bool afterPreview = false;
    // A question with `buttons` (their texts, the first the default), modal as showMessage's box: the index of
    // the one chosen, or -1 when the box was closed without a choice.
    virtual int ask(std::u16string_view text, std::u16string_view caption, const std::vector<std::u16string>& buttons) {
        (void)text, (void)caption, (void)buttons;
        return 0;
    }
    // Replaces the text of 编辑框1.
    virtual void setDirectoryText(std::u16string_view text) { (void)text; }
    // Closes the window for good: a close was asked for during the run, which has now ended.
    virtual void closeNow() = 0;
    // From any thread: asks the window's thread to call WindowRun::takeNews() soon (a queued call, a posted
    // message). Never waits for it.
    virtual void wake() = 0;

protected:
    ~WindowShell() = default;
};

// What a click on 按钮_预览 (`dryRun`) or 按钮1 asks for, from what the window shows now: the boxes' texts and
// the check boxes (选择框1 → keepFormat; 标签_提示2 → keepRecord, never in a preview), or the problem that stops
// it. A relative directory is taken below `programDir`.
std::variant<CleanRequest, InputProblem> windowRequest(WindowShell& shell, bool dryRun,
                                                       const std::filesystem::path& programDir);

// Makes the job of a click on a preview (`dryRun`) or on its real run: WindowShell::job, or another that a
// result offers (the removal a check's result previews), so that the preview's real run is the same operation.
using WindowJobMaker =
    std::function<std::variant<WindowJob, InputProblem>(bool dryRun, const std::filesystem::path& programDir)>;

// The runs of one window. The job runs on a thread of its own; what it tells comes back to the window's thread
// through WindowShell::wake and takeNews, so the window stays responsive with no event loop inside the job.
class WindowRun {
public:
    // `runControls`: the control ids greyed out while a run goes on; by default the main window's
    // (ControlDesign::disabledDuringRun). `stopControl`: the one enabled only while a run goes on (the main
    // window's 按钮_停止), or 0 for none.
    WindowRun(WindowShell& shell, std::filesystem::path programDir, std::vector<int> runControls = mainRunControls(),
              int stopControl = control_id::按钮_停止);
    // A run still going is asked to stop and waited for (its files in progress finish, its record is ended).
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // The main window's controls that a run greys out.
    static std::vector<int> mainRunControls();

    // The click of 按钮_预览 (`dryRun`) or 按钮1 (onStartClicked): checks what was typed (WindowShell::job; a
    // problem is shown in its box and nothing runs), greys out every control the design marks for a run and starts the
    // job. Its end enables them again, shows "处理完成：N / M" and, for a run that got past its checks, keeps the
    // inputs and shows the result dialog; from a preview's dialog the user may go on to the real run. Nothing while a
    // run goes on.
    void start(bool dryRun);
    // The same for the job `make` makes rather than the shell's; the preview's real run is made by it too.
    void start(bool dryRun, WindowJobMaker make);
    // A close asked for (close button, Escape, a termination signal): true when the window may go now. During
    // a run it is held back and the run is asked to stop after the files in progress; the window is closed
    // (closeNow) when it has, and nothing more is shown.
    bool mayCloseNow();
    bool running() const { return running_; }
    // A click on 按钮_停止: the run stops after the files in progress, as for a close, and its result (with its
    // record ended as stopped) is shown as usual. Nothing when no run goes on.
    void stop();
    // On the window's thread, after a wake(): shows the latest progress, and ends a run that has finished.
    void takeNews();

private:
    class Sink;
    void finish(WindowResult result);
    void enableRunControls(bool enabled);

    WindowShell& shell_;
    std::filesystem::path programDir_;
    std::vector<int> runControls_;
    int stopControl_ = 0;
    bool running_ = false;
    bool closeRequested_ = false;
    WindowJobMaker make_;  // the job of the run going on or just ended, when it is not the shell's
    // What the job's thread left for the window's, under `newsLock_`: the latest progress only (a window
    // cannot show more than one a frame), and the result once.
    std::mutex newsLock_;
    bool woken_ = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> progress_;
    std::optional<WindowResult> result_;
    std::jthread worker_;
};
