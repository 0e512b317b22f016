#pragma once

class TextBuffer;

// The program-wide state of the cleaning job.

// "【" + item + "】" for every accepted item, concatenated. Created empty at start-up, before the window,
// and destroyed by releaseItemKeys, the program's one exit action.
extern TextBuffer* itemKeys;

// Creates the empty itemKeys buffer; false when no memory could be had.
bool createItemKeys();
// Destroys itemKeys and releases its memory; a second call does nothing.
void releaseItemKeys();
