#pragma once

// The window's event pump for the job: runs the handlers of every pending event (painting, input, a close
// request) and returns. Installed with setEventPump at start-up. A request to quit is not lost: the main
// loop still ends on it once the job's handler has returned.
void pumpQtEvents();
