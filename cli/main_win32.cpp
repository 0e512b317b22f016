#include <windows.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/clean_command.h"
#include "cli/language.h"

namespace {

std::string utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

// Ctrl+C, Ctrl+Break, the console's close box and a shutdown act as SIGINT, SIGBREAK, SIGINT and SIGTERM do:
// the file in progress is finished, the run stops and says so, and the status is 128 + N. This runs on a
// thread of its own, while the run goes on.
BOOL WINAPI askToStop(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            stopSignal = SIGINT;
            return TRUE;
        case CTRL_BREAK_EVENT:
            stopSignal = SIGBREAK;
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopSignal = event == CTRL_CLOSE_EVENT ? SIGINT : SIGTERM;
            // The system ends the process as soon as this returns: wait instead, so that the run ends it with
            // its own status once the file in progress is done (Windows waits a few seconds for that).
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;  // a logoff concerns a service's process only, and ends no run
    }
}

}  // namespace

// The arguments are taken as typed, in UTF-16, whatever the machine's ANSI code page, and the console is set
// to UTF-8, which is what the command prints.
int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i)
        args.push_back(utf8(argv[i]));
    LocalFree(argv);
    SetConsoleCtrlHandler(askToStop, TRUE);
    SetConsoleOutputCP(CP_UTF8);
    DWORD mode = 0;
    const bool errIsConsole = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    return runCleanCommand(args, std::cout, std::cerr, errIsConsole, terminalLanguage());
}
