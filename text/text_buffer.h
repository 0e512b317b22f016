#pragma once

#include <string>
#include <string_view>
#include <vector>

// A growable byte buffer for whole texts. The content may hold 00 (a file is loaded byte for byte);
// every text handed out ends before its first 00. Positions are 1-based; -1 means "not found".
class TextBuffer {
public:
    // Content becomes `text`. Always true.
    bool setText(std::string_view text);
    // Adds `text` after the content, keeping spare capacity so appending line by line stays linear.
    bool append(std::string_view text);
    // Makes room for `bytes` of content at once, so that appending up to them never copies what is there.
    void reserve(std::size_t bytes) { content_.reserve(bytes); }
    // The content up to its first 00.
    std::string getText() const;
    // Every byte of the content, 00 included (for the job's own line handling and comparisons).
    std::string_view bytes() const { return content_; }
    // Leftmost occurrence, 1-based, or -1; "" and an empty buffer give -1. Case-insensitive folds only
    // 41..5A to 61..7A, byte by byte, so a GBK second byte folds too.
    int find(std::string_view needle, bool caseSensitive) const;
    // Replaces every occurrence left to right in one pass over the old content, never rescanning what was
    // inserted: five spaces, two → one, give three. Returns the count; "" or an empty buffer give 0.
    int replaceAll(std::string_view oldText, std::string_view newText, bool caseSensitive);
    // Members between exact occurrences of `delimiter`; a delimiter at the very end adds no empty member,
    // an empty buffer gives one empty member; each member ends before its first 00.
    std::vector<std::string> split(std::string_view delimiter) const;

private:
    std::string content_;
};
