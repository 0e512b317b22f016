#pragma once

#include <chrono>
#include <stop_token>
#include <thread>

#include "cli/clean_command.h"

// Turns a stop signal (stopSignal, set by the program's handlers) into a stop request for the job. A handler
// may only set a flag, so a thread looks at it between naps.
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
