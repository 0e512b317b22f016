#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/clean_command.h"
#include "cli/language.h"
#include "cli/signal_watch.h"

namespace {

void askToStop(int signal) {
    stopSignal = signal;
    wakeSignalWatches();
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit fails the one save that passes it (the write gets EFBIG) instead of killing the run.
    ::signal(SIGXFSZ, SIG_IGN);
    // A reader that goes away (`velmora-clean ... | head -1`) is a stop request, not a death: the run would
    // otherwise end between two files with its record unended. The command sees the failed write and stops.
    ::signal(SIGPIPE, SIG_IGN);
    // Interrupted, terminated or hung up: the file in progress is finished, the run stops and says so. The
    // save's system calls restart, so none of them fails part-way for the signal.
    struct sigaction stop {};
    stop.sa_handler = askToStop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &stop, nullptr);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return runCleanCommand(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, terminalLanguage());
}
