/*
 * Starts the program by handing the command line to runProgram and returning its result.
 */
#include "app/core/main_window.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
