#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/clean_command.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return runCleanCommand(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
