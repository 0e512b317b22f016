#include "text/text_buffer.h"

bool TextBuffer::setText(std::string_view text) {
    content_.assign(text);
    return true;
}

bool TextBuffer::append(std::string_view text) {
    content_.append(text);  // std::string grows geometrically: spare capacity for the next line
    return true;
}
