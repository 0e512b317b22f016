#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "cli/signal_watch.h"

namespace {

// Pipes made once and never closed, so that a handler never writes to a descriptor closed (or reused) meanwhile;
// each watch takes one for as long as it lives. More watches at once than this look between naps.
constexpr int kPipes = 8;

struct WatchPipe {
    std::atomic<bool> taken{false};
    std::atomic<int> wake{-1};  // the write end, non-blocking: a full pipe already holds a wake-up
    int read = -1;
};

WatchPipe pipes[kPipes];

int takePipe() {
    for (int i = 0; i < kPipes; ++i) {
        WatchPipe& pipe = pipes[i];
        bool free = false;
        if (!pipe.taken.compare_exchange_strong(free, true)) continue;
        if (pipe.read < 0) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                pipe.taken = false;
                return -1;
            }
            ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
            pipe.read = ends[0];
            pipe.wake = ends[1];
        }
        return i;
    }
    return -1;
}

void wake(int fd) {
    if (fd < 0) return;
    const char byte = 0;
    (void)!::write(fd, &byte, 1);
}

}  // namespace

void wakeSignalWatches() {
    const int saved = errno;
    for (WatchPipe& pipe : pipes)
        wake(pipe.wake.load());
    errno = saved;
}

SignalWatch::SignalWatch(std::stop_source& stop) : slot_(takePipe()) {
    const int read = slot_ >= 0 ? pipes[slot_].read : -1;
    thread_ = std::jthread([&stop, read](std::stop_token own) {
        while (!own.stop_requested()) {
            if (stopSignal != 0) {
                stop.request_stop();
                return;
            }
            char byte;
            // A wake-up left from an earlier watch or signal only costs one more look.
            if (read < 0 || ::read(read, &byte, 1) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

SignalWatch::~SignalWatch() {
    thread_.request_stop();
    if (slot_ >= 0) wake(pipes[slot_].wake.load());
    thread_.join();
    if (slot_ >= 0) pipes[slot_].taken = false;
}
