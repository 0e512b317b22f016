#pragma once

#include <optional>
#include <string_view>

#include "clean/job.h"
#include "clean/window_ops.h"

// What both windows do the same way, over what each shell provides: the program's start-up order, a close
// asked for during a job, and a run from the window's buttons with its result. Centring is
// centredPosition() in app/main_window.h.

// The steps of a start whose form differs by toolkit, in the order runWindowProgram takes them.
struct ProgramShell {
    // Makes the program's own folder current: relative directories typed into 编辑框1 are taken below it.
    void (*enterProgramDirectory)();
    // Shows an error that ends the program before or instead of its window.
    void (*showFatalError)(std::u16string_view text);
    // The event pump the job calls between files (sys/event_pump.h).
    void (*eventPump)();
    // Builds the window, centres it on the primary screen, shows it and runs the message loop until it is
    // closed: the loop's exit status, or nothing when the window could not be made.
    std::optional<int> (*runWindow)();
};

// The whole program once the toolkit is up: enters the program's folder, refuses to start without a code page
// 936 converter, creates itemKeys (released by an exit action), installs the event pump, runs the window and
// then the exit actions. Gives the exit status: the loop's, or -1 after a fatal error (which was shown).
int runWindowProgram(const ProgramShell& shell);

// A window's job state, which its close and its buttons share.
struct WindowJobState {
    bool running = false;         // a job's handler is on the stack
    bool closeRequested = false;  // a close came during the job: it stops, and the window goes after it
};

// A close asked for (close button, Escape, a termination signal): true when the window may go now. During a
// job it is held back, and the job, told through WindowOps::closeRequested, stops after the file in progress;
// runFromWindow then closes the window.
bool mayCloseNow(WindowJobState& state);

// What the window shell does for runFromWindow besides the job's own operations.
class WindowShell {
public:
    // The operations the job uses on this window.
    virtual WindowOps& windowOps() = 0;
    // Greys out the control with the given control_id, or enables it again.
    virtual void enableControl(int id, bool enabled) = 0;
    // Whether 标签_提示2 (keep a record of the run) is ticked.
    virtual bool keepRecord() = 0;
    // Keeps both boxes' texts as the user's last inputs, filled in at the next start.
    virtual void rememberInputs() = 0;
    // Shows the result dialog (its preview form for a dry run) and waits until it is closed. True when the
    // user chose there to clean for real, which only a preview offers.
    virtual bool showResult(JobResult result) = 0;
    // Closes the window for good: a close was asked for during the job.
    virtual void closeNow() = 0;

protected:
    ~WindowShell() = default;
};

// The click of 按钮_预览 (`dryRun`) or 按钮1: greys out every control the design marks for a run, runs the job
// (through its checks and their message boxes, without its final message box), enables them again, and for a
// run that got past the checks keeps the inputs and shows the result dialog. From a preview's dialog the user
// may go on to the real run, which gets a dialog of its own. A close asked for during the job closes the
// window once the job has stopped, and nothing more is shown.
void runFromWindow(WindowShell& shell, WindowJobState& state, bool dryRun);
