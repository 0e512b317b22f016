#pragma once

// Hands the window's pending events to its handlers (installed by the front end); a pending request to
// quit stays for the main loop. Does nothing until a pump is installed.
void pumpEvents();
// Installs the front end's pump; nullptr removes it.
void setEventPump(void (*pump)());
