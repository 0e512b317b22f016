#include "app/core/window_core.h"

#include <chrono>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "app/core/main_window.h"
#include "app/core/run_guards.h"
#include "app/core/window_design.h"
#include "clean/messages.h"
#include "clean/request.h"
#include "clean/run_clean.h"
#include "sys/codepage.h"

namespace {

// "正在处理第：N / M" or "处理完成：N / M" for the status bar.
std::u16string statusText(std::string_view pattern, std::int32_t done, std::int32_t total) {
    return gbkToUtf16(gbkSentence(pattern, {std::to_string(done), std::to_string(total)}));
}

// What the user typed, in GBK; a character GBK cannot hold becomes FF, which the request refuses rather than
// take for "?".
std::string typedGbk(const std::u16string& text) {
    return utf16ToGbk(text, '\xFF');
}

}  // namespace

// Hands what the job tells to the window's thread; runs on the job's. The window is woken for progress at most
// once a frame: a status bar shows no more, and each wake-up costs the window's thread a repaint that the
// job's workers would rather have (the end always wakes it, with the last progress).
class WindowRun::Sink final : public JobSink {
public:
    explicit Sink(WindowRun& run) : run_(run) {}
    void progress(std::int32_t done, std::int32_t total) override {
        const auto now = std::chrono::steady_clock::now();
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(run_.newsLock_);
            run_.progress_.emplace(done, total);
            wake = now - lastWake_ >= kFrame && !run_.woken_;
            if (wake) run_.woken_ = true;
        }
        if (!wake) return;
        lastWake_ = now;
        run_.shell_.wake();
    }

private:
    static constexpr std::chrono::milliseconds kFrame{16};
    WindowRun& run_;
    std::chrono::steady_clock::time_point lastWake_{};
};

WindowPosition centredPosition(int screenWidth, int screenHeight) {
    return {(screenWidth - kWindowWidth) / 2, (screenHeight - kWindowHeight) / 2};
}

int runWindowProgram(const ProgramShell& shell) {
    if (!gbkConversionAvailable()) {
        shell.showFatalError(u"本系统没有 GBK（代码页 936）转换器，无法处理爆率文件。");
        return -1;
    }
    const std::optional<int> status = shell.runWindow();
    if (!status) shell.showFatalError(u"载入启动窗口失败。");
    return status.value_or(-1);
}

std::filesystem::path folderTyped(std::u16string_view typed, const std::filesystem::path& programDir) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
    while (!typed.empty() && blank(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back()))
        typed.remove_suffix(1);
    if (typed.size() >= 2 && typed.front() == u'"' && typed.back() == u'"') typed = typed.substr(1, typed.size() - 2);
    if (typed.empty()) return {};
    const std::filesystem::path folder{std::u16string(typed)};
    return folder.is_relative() && !programDir.empty() ? programDir / folder : folder;
}

WindowRun::WindowRun(WindowShell& shell, std::filesystem::path programDir, std::vector<int> runControls,
                     int stopControl)
    : shell_(shell),
      programDir_(std::move(programDir)),
      runControls_(std::move(runControls)),
      stopControl_(stopControl) {}

std::vector<int> WindowRun::mainRunControls() {
    std::vector<int> ids;
    for (const ControlDesign& control : controlDesigns())
        if (control.disabledDuringRun) ids.push_back(control.id);
    return ids;
}

void WindowRun::enableRunControls(bool enabled) {
    for (const int id : runControls_)
        shell_.enableControl(id, enabled);
    if (stopControl_ != 0) shell_.enableControl(stopControl_, !enabled);
}

void WindowRun::stop() {
    if (running_) worker_.request_stop();
}

WindowRun::~WindowRun() {
    {
        // The window is going: the job's thread must not wake it any more.
        const std::lock_guard<std::mutex> lock(newsLock_);
        woken_ = true;
    }
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
}

bool WindowRun::mayCloseNow() {
    if (!running_) return true;
    closeRequested_ = true;
    worker_.request_stop();
    return false;
}

std::variant<CleanRequest, InputProblem> windowRequest(WindowShell& shell, bool dryRun,
                                                       const std::filesystem::path& programDir) {
    JobOptions options;
    options.dryRun = dryRun;
    options.keepFormat = shell.ticked(control_id::选择框1);
    options.keepRecord = !dryRun && shell.ticked(control_id::标签_提示2);
    return makeCleanRequest({typedGbk(shell.boxText(true)), typedGbk(shell.boxText(false))}, programDir, options);
}

std::variant<WindowJob, InputProblem> WindowShell::job(bool dryRun, const std::filesystem::path& programDir) {
    auto request = windowRequest(*this, dryRun, programDir);
    if (auto* problem = std::get_if<InputProblem>(&request)) return std::move(*problem);
    if (!afterPreview && !guardRun(*this, std::get<CleanRequest>(request), dryRun, programDir)) return InputProblem{};
    return WindowJob([request = std::get<CleanRequest>(std::move(request))](JobSink& sink, std::stop_token stop) {
        return WindowResult(runClean(request, sink, stop));
    });
}

void WindowRun::start(bool dryRun) {
    start(dryRun, {});
}

void WindowRun::start(bool dryRun, WindowJobMaker make) {
    if (running_) return;
    auto job = make ? make(dryRun, programDir_) : shell_.job(dryRun, programDir_);
    make_ = std::move(make);
    if (const auto* problem = std::get_if<InputProblem>(&job)) {
        // An empty one: the user chose not to run, in a question the shell asked.
        if (!problem->message.empty()) shell_.showMessage(gbkToUtf16(problem->message), gbkToUtf16(problem->caption));
        return;
    }
    enableRunControls(false);
    running_ = true;
    worker_ = std::jthread([this, job = std::get<WindowJob>(std::move(job))](std::stop_token stop) {
        Sink sink(*this);
        WindowResult result = job(sink, stop);
        {
            const std::lock_guard<std::mutex> lock(newsLock_);
            result_ = std::move(result);
            if (std::exchange(woken_, true)) return;
        }
        shell_.wake();
    });
}

void WindowRun::takeNews() {
    std::optional<std::pair<std::int32_t, std::int32_t>> progress;
    std::optional<WindowResult> result;
    {
        const std::lock_guard<std::mutex> lock(newsLock_);
        woken_ = false;
        progress = std::exchange(progress_, std::nullopt);
        result = std::exchange(result_, std::nullopt);
    }
    if (progress && !closeRequested_) shell_.setStatusText(statusText(kProcessing, progress->first, progress->second));
    if (result) finish(std::move(*result));
}

void WindowRun::finish(WindowResult outcome) {
    worker_.join();
    running_ = false;
    // A window that asked to close is on its way out: show it nothing more.
    if (closeRequested_) {
        shell_.closeNow();
        return;
    }
    // Every result tells the same of its run's start and end; only the dialog differs.
    const auto [ran, problem, stopped, done, total] = std::visit(
        [](const auto& result) {
            return std::tuple(result.ran, result.problem, result.stopped, result.fileDone, result.fileTotal);
        },
        outcome);
    if (!ran) {
        enableRunControls(true);
        shell_.showMessage(gbkToUtf16(problem.message), gbkToUtf16(problem.caption));
        return;
    }
    if (!stopped) shell_.setStatusText(statusText(kFinished, done, total));
    enableRunControls(true);
    shell_.rememberInputs();
    if (auto* result = std::get_if<JobResult>(&outcome)) {
        const bool dryRun = result->dryRun;
        const bool runNow = shell_.showResult(std::move(*result));
        if (dryRun && runNow) {
            shell_.afterPreview = true;
            start(false, make_);
            shell_.afterPreview = false;
        }
    } else if (auto* found = std::get_if<FindResult>(&outcome)) {
        shell_.showFound(std::move(*found));
    } else {
        shell_.showChecked(std::move(std::get<CheckResult>(outcome)));
    }
}
