/*
 * Runs the program's start-up over the function pointers a ProgramShell supplies, in a fixed
 * order: the folder, the GBK check, itemKeys with its release queued as an exit action, the event
 * pump, the window, then the exit actions. A click on a run button goes through runFromWindow and
 * a close request through mayCloseNow; they share a WindowJobState, whose running flag decides
 * whether a close is held back and whose closeRequested flag makes the job's end close the window.
 */
#include "app/window_core.h"

#include <string>
#include <utility>

#include "app/exit_actions.h"
#include "app/main_window.h"
#include "app/window_design.h"
#include "clean/job_state.h"
#include "clean/start.h"
#include "sys/codepage.h"
#include "sys/event_pump.h"
#include "text/text_buffer.h"

namespace {

// std::to_string yields ASCII digits only, so widening each char gives the same text: 4096 becomes
// u"4096".
std::u16string decimal(std::size_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// Touches only the controls the design marks disabledDuringRun; the rest stay usable during a job.
void enableRunControls(WindowShell& shell, bool enabled) {
    for (const ControlDesign& control : controlDesigns())
        if (control.disabledDuringRun) shell.enableControl(control.id, enabled);
}

}  // namespace

// Integer halving: a 1920-wide screen and an 800-wide window give x = 560; a screen narrower than
// the window gives a negative position.
WindowPosition centredPosition(int screenWidth, int screenHeight) {
    return {(screenWidth - kWindowWidth) / 2, (screenHeight - kWindowHeight) / 2};
}

int runWindowProgram(const ProgramShell& shell) {
    shell.enterProgramDirectory();
    if (!gbkConversionAvailable()) {
        shell.showFatalError(u"本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。");
        return -1;
    }
    if (!createItemKeys()) {
        shell.showFatalError(u"内存不足：无法分配 " + decimal(sizeof(TextBuffer)) + u" 字节。");
        return -1;
    }
    // Queued only after creation succeeded, so the exit actions never release keys that were never
    // made.
    addExitAction(releaseItemKeys);
    setEventPump(shell.eventPump);
    const std::optional<int> status = shell.runWindow();
    if (!status) shell.showFatalError(u"载入启动窗口失败。");
    setEventPump(nullptr);
    runExitActions();
    return status.value_or(-1);
}

bool mayCloseNow(WindowJobState& state) {
    if (!state.running) return true;
    state.closeRequested = true;
    return false;
}

// Turns at most twice: a preview, then, if its dialog asks for cleaning, one real run, which
// leaves at the dryRun test below.
void runFromWindow(WindowShell& shell, WindowJobState& state, bool dryRun) {
    for (;;) {
        JobOptions options;
        options.dryRun = dryRun;
        options.showFinalMessage = false;
        options.keepRecord = !dryRun && shell.keepRecord();
        enableRunControls(shell, false);
        state.running = true;
        JobResult result = onStartClicked(shell.windowOps(), options);
        state.running = false;
        // Checked before the controls are enabled again, because the window is going away.
        if (state.closeRequested) {
            shell.closeNow();
            return;
        }
        enableRunControls(shell, true);
        // A job stopped by its checks has nothing to remember or show.
        if (!result.ran) return;
        shell.rememberInputs();
        const bool cleanNow = shell.showResult(std::move(result));
        if (!dryRun || !cleanNow) return;
        dryRun = false;
    }
}
