/*
 * Runs a cleaning job in a forked child and collects, in the parent, what the child reports
 * through a pipe. In the child, runChild builds the request, runs the job with a sink that writes
 * each event as a NUL-ended record, and ends through _exit or abort. In the parent, runJobInChild
 * reads records until end of file or the deadline, sorts left-alone and reason records into
 * ChildJob::leftAlone and reasons, and keeps every other record in calls. snapshotTree and
 * leftAlonePaths turn a directory and a JobResult into values a test can compare with those
 * records.
 */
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
#include <variant>

#include "clean/request.h"
#include "clean/run_clean.h"
#include "testsupport/job_run.h"
#include "sys/codepage.h"

namespace {

namespace fs = std::filesystem;

// The pipe's write end, set only in the forked child; report and the sink run only there.
int reportFd = -1;
// Marks a record that names a file the job left alone, rather than a window call.
const std::string kLeftAlone = "leftAlone:";
// Marks the reason of the file named by the record before it.
const std::string kReason = "reason:";
void (*progressHook)() = nullptr;

// Each record is one event of the job in UTF-8, ended by 00 (a message may hold line breaks).
void report(const std::string& record) {
    std::string bytes = record + '\0';
    std::string_view rest = bytes;
    while (!rest.empty()) {
        // A write may take only part of the bytes, so the loop goes on with what is left.
        const ssize_t n = ::write(reportFd, rest.data(), rest.size());
        // Exit status 3 marks a report channel that could not be written.
        if (n <= 0) ::_exit(3);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Tells the parent the count and each progress, and runs the test's hook after each; a stop is never asked.
class ReportingSink final : public JobSink {
public:
    // The record is written before the hook runs, so the parent has the count even if the hook
    // kills or stalls the child.
    void counted(std::int32_t total) override {
        report("counted(" + std::to_string(total) + ")");
        if (progressHook) progressHook();
    }
    void progress(std::int32_t done, std::int32_t total) override {
        report("progress(" + std::to_string(done) + " / " + std::to_string(total) + ")");
        if (progressHook) progressHook();
    }
};

// Every path ends in _exit or abort, so the child never returns into the forking test and never
// runs static destructors such as IsolatedState's, which would remove folders the parent still
// uses.
[[noreturn]] void runChild(const std::string& directory, const std::string& items, const ChildJobOptions& options) {
    // With a core size of 0, the abort below leaves no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // prepare runs before anything else, so the limits and dispositions it sets cover the whole
    // job.
    if (options.prepare) options.prepare();
    progressHook = options.onProgress;
    // An exception must not unwind into the test that forked this child: it would go on as a second copy.
    try {
        JobOptions jobOptions;
        jobOptions.workers = options.workers;
        jobOptions.keepRecord = options.keepRecord;
        const auto request = makeCleanRequest({directory, items}, {}, jobOptions);
        if (const auto* problem = std::get_if<InputProblem>(&request)) {
            // Messages come in GBK and are converted, so that every record the parent reads is
            // UTF-8.
            report("problem(" + gbkToUtf8(problem->message) + ")");
            ::_exit(0);
        }
        ReportingSink sink;
        const JobResult result = runClean(std::get<CleanRequest>(request), sink);
        if (!result.ran) {
            report("problem(" + gbkToUtf8(result.problem.message) + ")");
            ::_exit(0);
        }
        report("finished(" + std::to_string(result.fileDone) + " / " + std::to_string(result.fileTotal) + ")");
        report("message(" + gbkToUtf8(finalMessage(result)) + ")");
        // Each file goes out as a path record followed by its reason record; the parent pairs the
        // two by that order.
        for (const LeftAlone& file : result.leftAlone) {
            report(kLeftAlone + gbkToUtf8(file.path));
            report(kReason + gbkToUtf8(leftAloneText(file)));
        }
    } catch (...) {
        // abort ends the child with SIGABRT, which the parent sees in the wait status.
        std::abort();
    }
    ::_exit(0);
}

}  // namespace

ChildJob runJobInChild(const std::string& directory, const std::string& items, const ChildJobOptions& options) {
    ChildJob result;
    int fds[2];
    // If the pipe cannot be made, no child starts and the default ChildJob comes back (status -1,
    // no calls).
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
        // A poll that returns 0, or no time left, counts as a timeout: the child is killed and
        // then reaped by waitpid below.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // 0 means end of file: the child has exited or closed its end.
        if (n <= 0) break;
        // A record may span reads; pending keeps the unfinished tail.
        pending.append(buffer, static_cast<std::size_t>(n));
        // The loop's step erases each record and its NUL, also after a continue.
        for (std::size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
            if (pending.starts_with(kLeftAlone)) {
                lastLeftAlone = pending.substr(kLeftAlone.size(), end - kLeftAlone.size());
                result.leftAlone.insert(lastLeftAlone);
                continue;
            }
            if (pending.starts_with(kReason)) {
                // A reason is keyed by the latest path: "leftAlone:a.txt" then "reason:busy" gives
                // reasons["a.txt"] = "busy".
                result.reasons[lastLeftAlone] = pending.substr(kReason.size(), end - kReason.size());
                continue;
            }
            result.calls.push_back(pending.substr(0, end));
            if (result.calls.back().starts_with("progress(")) ++result.files;
            // With killAfterFiles 2, the kill comes after the second progress record. With 0, it
            // comes at the first record of any kind. Records already in the pipe are still read.
            if (!killed && options.killAfterFiles >= 0 && result.files >= options.killAfterFiles) {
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
        // An entry that vanished between listing and lstat is recorded as "<gone>".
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
            // A file that cannot be opened gives "".
            std::ifstream in(it->path(), std::ios::binary);
            entries[relative] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return entries;
}

// Paths are converted the same way runChild converts them, so the set compares directly with
// ChildJob::leftAlone.
std::set<std::string> leftAlonePaths(const JobResult& result) {
    std::set<std::string> paths;
    for (const LeftAlone& file : result.leftAlone)
        paths.insert(gbkToUtf8(file.path));
    return paths;
}
