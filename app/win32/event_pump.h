#pragma once

// The window's event pump for the job: handles the messages pending in the thread's queue as the main loop
// does (dialog keys, translation, dispatch) and returns when the queue is empty or a request to quit is at its
// head; that request stays queued for the main loop. Installed with setEventPump at start-up.
void pumpWin32Events();
