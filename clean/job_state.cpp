/*
 * Keeps the global itemKeys buffer: created with nothrow new unless present, deleted and nulled on
 * release.
 */
#include "clean/job_state.h"

#include <new>

#include "text/text_buffer.h"

TextBuffer* itemKeys = nullptr;

bool createItemKeys() {
    if (itemKeys) return true;
    itemKeys = new (std::nothrow) TextBuffer;
    return itemKeys != nullptr;
}

void releaseItemKeys() {
    delete itemKeys;
    itemKeys = nullptr;
}
