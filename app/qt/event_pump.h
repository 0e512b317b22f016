#pragma once

// The window's event pump for the job: runs the handlers of every event posted to the application (a close
// request, a queued call, a key the program sends) and returns; once a frame (16 ms) it also paints and asks
// the window system for input and timers. Installed with setEventPump at start-up. A request to quit is not
// lost: the main loop still ends on it once the job's handler has returned.
void pumpQtEvents();
