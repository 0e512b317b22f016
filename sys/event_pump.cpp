/*
 * Holds one installed pump function pointer, called by pumpEvents when set.
 */
#include "sys/event_pump.h"

namespace {

void (*eventPump)() = nullptr;

}  // namespace

void pumpEvents() {
    if (eventPump) eventPump();
}

void setEventPump(void (*pump)()) {
    eventPump = pump;
}
