#include "text/text_buffer.h"

namespace {

constexpr auto kNone = std::string_view::npos;

unsigned char foldByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x41 && b <= 0x5A ? static_cast<unsigned char>(b + 0x20) : b;
}

bool hasAsciiLetter(std::string_view text) {
    for (char c : text) {
        if (foldByte(c) >= 0x61 && foldByte(c) <= 0x7A) return true;
    }
    return false;
}

// Offset of the leftmost occurrence of a non-empty `needle` at or after `from`, or kNone.
std::size_t findFrom(std::string_view content, std::string_view needle, std::size_t from, bool caseSensitive) {
    // A needle without an ASCII letter matches folded exactly where it matches unfolded (a folded content
    // byte is a small letter, which such a needle never holds), so the blank replacements stay fast.
    if (caseSensitive || !hasAsciiLetter(needle)) return content.find(needle, from);
    if (needle.size() > content.size()) return kNone;
    const unsigned char first = foldByte(needle[0]);
    for (std::size_t i = from; i <= content.size() - needle.size(); ++i) {
        if (foldByte(content[i]) != first) continue;
        std::size_t k = 1;
        while (k < needle.size() && foldByte(content[i + k]) == foldByte(needle[k]))
            ++k;
        if (k == needle.size()) return i;
    }
    return kNone;
}

// A text handed out ends before its first 00.
std::string textBefore00(std::string_view bytes) {
    return std::string(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

bool TextBuffer::setText(std::string_view text) {
    content_.assign(text);
    return true;
}

bool TextBuffer::append(std::string_view text) {
    content_.append(text);  // std::string grows geometrically: spare capacity for the next line
    return true;
}

std::string TextBuffer::getText() const {
    return textBefore00(content_);
}

int TextBuffer::find(std::string_view needle, bool caseSensitive) const {
    if (needle.empty() || content_.empty()) return -1;
    const std::size_t at = findFrom(content_, needle, 0, caseSensitive);
    return at == kNone ? -1 : static_cast<int>(at) + 1;  // 1-based position
}

int TextBuffer::replaceAll(std::string_view oldText, std::string_view newText, bool caseSensitive) {
    if (oldText.empty() || content_.empty()) return 0;
    std::size_t at = findFrom(content_, oldText, 0, caseSensitive);
    if (at == kNone) return 0;
    std::string result;
    result.reserve(content_.size());
    std::size_t cursor = 0;
    int count = 0;
    while (at != kNone) {
        result.append(content_, cursor, at - cursor);
        result.append(newText);
        cursor = at + oldText.size();
        ++count;
        at = findFrom(content_, oldText, cursor, caseSensitive);
    }
    result.append(content_, cursor);
    content_.swap(result);
    return count;
}

std::vector<std::string> TextBuffer::split(std::string_view delimiter) const {
    const std::string_view content = content_;
    std::vector<std::string> members;
    std::size_t cursor = 0;
    while (true) {
        const std::size_t at = cursor >= content.size() || delimiter.empty() ? kNone : content.find(delimiter, cursor);
        if (at == kNone) {
            members.push_back(textBefore00(content.substr(cursor)));
            return members;
        }
        members.push_back(textBefore00(content.substr(cursor, at - cursor)));
        cursor = at + delimiter.size();
        if (cursor >= content.size()) return members;
    }
}
