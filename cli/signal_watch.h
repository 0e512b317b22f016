#pragma once

#include <chrono>
#include <stop_token>
#include <thread>

#include "cli/clean_command.h"

// Turns a stop signal (stopSignal, set by the program's handlers) into a stop request for the job.
#ifdef _WIN32
// The console's handler runs on a thread of its own and only sets the flag, so a thread looks at it between naps.
class SignalWatch {
public:
    explicit SignalWatch(std::stop_source& stop)
        : thread_([&stop](std::stop_token own) {
              while (!own.stop_requested()) {
                  if (stopSignal != 0) {
                      stop.request_stop();
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}

private:
    std::jthread thread_;
};
#else
// A handler may only set the flag and write to a pipe: the watch sleeps in a read of its pipe until a handler
// (wakeSignalWatches) or its own end wakes it, so that a run costs no polling.
class SignalWatch {
public:
    explicit SignalWatch(std::stop_source& stop);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    int slot_ = -1;  // its pipe among the process's, or -1: none to be had, it looks between naps
    std::jthread thread_;
};

// Wakes every watch, to look at stopSignal: for a signal handler to call after setting it (async-signal-safe).
void wakeSignalWatches();
#endif
