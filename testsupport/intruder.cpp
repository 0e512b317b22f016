/*
 * Lets root tests act as a second account: children fork, become nobody and change the tree. The
 * parent learns the outcome from the exit status, or, for an Intruder, from a pipe. The Intruder
 * child sends 'r' or 'f' once its inotify watch is set, then, at the nth matching event, runs act
 * and sends 'a' or 'f'. The constructor waits for the first byte, acted() for the second, and the
 * destructor kills and reaps the child.
 */
#include "testsupport/intruder.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

bool becomeNobody() {
    // Groups, then group, then user: once the uid is nobody the process may no longer change its
    // groups or gid.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

bool canSwitchUsers() {
    return ::geteuid() == 0;
}

void giveToNobody(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    (void)::lchown(path.c_str(), kNobody, kNobody);
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        (void)::lchown(it->path().c_str(), kNobody, kNobody);
}

bool asNobody(const std::function<bool()>& act) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(becomeNobody() && act() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Intruder::Intruder(const std::string& path, std::uint32_t events, int nth, std::function<bool()> act) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        const bool ready = becomeNobody() && watch >= 0 && ::inotify_add_watch(watch, path.c_str(), events) >= 0;
        const char readyByte = ready ? 'r' : 'f';
        (void)!::write(fds[1], &readyByte, 1);
        if (!ready) ::_exit(1);
        alignas(inotify_event) char buffer[4096];
        // One read may return several events; each record is the header plus a name of len bytes,
        // and only events in the watched mask count toward nth.
        for (int seen = 0; seen < nth;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) ::_exit(1);
            for (ssize_t at = 0; at < n && seen < nth;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & events) ++seen;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        const char done = act() ? 'a' : 'f';
        (void)!::write(fds[1], &done, 1);
        ::_exit(0);
    }
    ::close(fds[1]);
    report_ = fds[0];
    char readyByte = 0;
    // A failed fork, a lost pipe or an 'f' marks the intruder finished before it starts, so
    // acted() returns false at once.
    if (pid_ < 0 || ::read(report_, &readyByte, 1) != 1 || readyByte != 'r') finished_ = true;
}

bool Intruder::acted() {
    if (finished_) return acted_;
    finished_ = true;
    pollfd p{report_, POLLIN, 0};
    char done = 0;
    // Five seconds at most; a timeout leaves acted_ false.
    if (::poll(&p, 1, 5000) == 1 && ::read(report_, &done, 1) == 1) acted_ = done == 'a';
    return acted_;
}

Intruder::~Intruder() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (report_ >= 0) ::close(report_);
}
