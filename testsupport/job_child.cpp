#include "testsupport/job_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "clean/job_state.h"
#include "clean/start.h"
#include "sys/codepage.h"
#include "sys/event_pump.h"

namespace {

namespace fs = std::filesystem;

int reportFd = -1;
// Marks a record that names a file the job left alone, rather than a window call.
const std::string kLeftAlone = "leftAlone:";
// Marks the reason of the file named by the record before it.
const std::string kReason = "reason:";
void (*pumpHook)() = nullptr;

// Each record is one window call in UTF-8, ended by 00 (a message may hold line breaks).
void report(const std::string& record) {
    std::string bytes = record + '\0';
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(reportFd, rest.data(), rest.size());
        if (n <= 0) ::_exit(3);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

class ReportingWindow final : public WindowOps {
public:
    ReportingWindow(std::string directory, std::string items)
        : directory_(std::move(directory)), items_(std::move(items)) {}
    std::string editBoxText(Control box) override {
        report(box == Control::编辑框1 ? "editBoxText(编辑框1)" : "editBoxText(编辑框2)");
        return box == Control::编辑框1 ? directory_ : items_;
    }
    void setDisabled(Control, bool disabled) override {
        report(std::string("setDisabled(按钮1, ") + (disabled ? "true" : "false") + ")");
    }
    void setStatusText(int pane, std::string_view text) override {
        report("setStatusText(" + std::to_string(pane) + ", " + gbkToUtf8(text) + ")");
    }
    void messageBox(std::string_view text, std::string_view caption) override {
        report("messageBox(" + gbkToUtf8(text) + ", " + gbkToUtf8(caption) + ")");
    }

private:
    std::string directory_;
    std::string items_;
};

[[noreturn]] void runChild(const std::string& directory, const std::string& items, const ChildJobOptions& options) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (options.prepare) options.prepare();
    if (!createItemKeys()) ::_exit(2);
    ReportingWindow window(directory, items);
    pumpHook = options.onPump;
    setEventPump([] {
        report("pumpEvents");
        if (pumpHook) pumpHook();
    });
    // An exception must not unwind into the test that forked this child: it would go on as a second copy.
    try {
        JobOptions jobOptions;
        jobOptions.workers = options.workers;
        jobOptions.keepRecord = options.keepRecord;
        for (const LeftAlone& file : onStartClicked(window, jobOptions).leftAlone) {
            report(kLeftAlone + gbkToUtf8(file.path));
            report(kReason + gbkToUtf8(leftAloneText(file)));
        }
    } catch (...) {
        std::abort();
    }
    ::_exit(0);
}

}  // namespace

ChildJob runJobInChild(const std::string& directory, const std::string& items, const ChildJobOptions& options) {
    ChildJob result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        reportFd = fds[1];
        runChild(directory, items, options);
    }
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + options.deadline;
    std::string pending;
    std::string lastLeftAlone;
    bool killed = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
            if (pending.starts_with(kLeftAlone)) {
                lastLeftAlone = pending.substr(kLeftAlone.size(), end - kLeftAlone.size());
                result.leftAlone.insert(lastLeftAlone);
                continue;
            }
            if (pending.starts_with(kReason)) {
                result.reasons[lastLeftAlone] = pending.substr(kReason.size(), end - kReason.size());
                continue;
            }
            result.calls.push_back(pending.substr(0, end));
            if (result.calls.back() == "pumpEvents") ++result.pumps;
            if (!killed && options.killAfterPumps >= 0 && result.pumps >= options.killAfterPumps) {
                ::kill(child, SIGKILL);
                killed = true;
            }
        }
    }
    ::close(fds[0]);
    ::waitpid(child, &result.status, 0);
    return result;
}

std::map<std::string, std::string> snapshotTree(const std::string& root) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).string();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) {
            entries[relative] = "<gone>";
        } else if (S_ISLNK(st.st_mode)) {
            entries[relative] = "<link → " + fs::read_symlink(it->path(), ec).string() + ">";
        } else if (S_ISDIR(st.st_mode)) {
            entries[relative] = "<dir>";
        } else if (S_ISFIFO(st.st_mode)) {
            entries[relative] = "<fifo>";
        } else if (S_ISSOCK(st.st_mode)) {
            entries[relative] = "<socket>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            entries[relative] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return entries;
}

std::set<std::string> leftAlonePaths(const JobResult& result) {
    std::set<std::string> paths;
    for (const LeftAlone& file : result.leftAlone)
        paths.insert(gbkToUtf8(file.path));
    return paths;
}
