#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A growable byte buffer for whole texts. The content may hold 00: every byte set or appended stays.
class TextBuffer {
public:
    // Content becomes `text`. Always true.
    bool setText(std::string_view text);
    // Adds `text` after the content, keeping spare capacity so appending line by line stays linear.
    bool append(std::string_view text);
    // Makes room for `bytes` of content at once, so that appending up to them never copies what is there.
    void reserve(std::size_t bytes) { content_.reserve(bytes); }
    // Every byte of the content, 00 included (for the job's own line handling and comparisons).
    std::string_view bytes() const { return content_; }

private:
    std::string content_;
};
