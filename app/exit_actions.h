#pragma once

// The program's exit actions: routines run once each, in the order added, after the message loop ends.

// Adds `action` at the end of the list; an action already in the list is not added again.
void addExitAction(void (*action)());

// Runs every action once, in the order added, and empties the list: a second call runs nothing.
void runExitActions();
