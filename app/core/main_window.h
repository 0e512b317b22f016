#pragma once

// The program's start and its one window, for main(). No toolkit type appears here.

// The window's outer size, frame and title bar included; the client area inside is 462 × 227.
constexpr int kWindowWidth = 468;
constexpr int kWindowHeight = 256;

struct WindowPosition {
    int left;
    int top;
};

// Top-left corner of the window centred on a screen of the given full size, remainders dropped:
// 800 × 600 → {166, 172}, and 801 × 601 gives the same.
WindowPosition centredPosition(int screenWidth, int screenHeight);

// The whole program: makes the program's own directory current, creates itemKeys, shows the centred
// window and runs the message loop until it closes, then runs the exit actions. Returns the process's
// exit status: 0 after a close, -1 when itemKeys or the window cannot be made (an error message is shown).
int runProgram(int argc, char** argv);
