#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/clean_command.h"

namespace {

std::string utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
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
    SetConsoleOutputCP(CP_UTF8);
    DWORD mode = 0;
    const bool errIsConsole = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    return runCleanCommand(args, std::cout, std::cerr, errIsConsole);
}
