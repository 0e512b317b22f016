#pragma once

// The program's start and its one window, for main(). No toolkit type appears here.

// The window's outer size, frame and title bar included; the client area inside is 462 × 259.
constexpr int kWindowWidth = 468;
constexpr int kWindowHeight = 288;

struct WindowPosition {
    int left;
    int top;
};

// Top-left corner of the window centred on a screen of the given full size, remainders dropped:
// 800 × 600 → {166, 156}, and 801 × 601 gives the same.
WindowPosition centredPosition(int screenWidth, int screenHeight);

// The whole program: refuses to start without a code page 936 converter, shows the centred window and runs
// the message loop until it closes. Returns the process's exit status: 0 after a close, -1 when the window
// cannot be made or the converter is missing (an error message is shown).
int runProgram(int argc, char** argv);
