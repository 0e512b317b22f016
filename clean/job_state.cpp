#include "clean/job_state.h"

#include <new>

#include "text/text_buffer.h"

TextBuffer* itemKeys = nullptr;
std::int32_t fileTotal = 0;
std::int32_t fileDone = 0;

bool createItemKeys() {
    if (itemKeys) return true;
    itemKeys = new (std::nothrow) TextBuffer;
    return itemKeys != nullptr;
}

void releaseItemKeys() {
    delete itemKeys;
    itemKeys = nullptr;
}
