#include "droptext/drop_groups.h"

#include <algorithm>

#include "text/text_ops.h"

namespace {

struct OpenGroup {
    int childLine;
    bool lostLine = false;
    bool keepsLine = false;
};

bool startsWithChild(std::string_view line) {
    constexpr std::string_view kChild = "#child";
    if (line.size() < kChild.size()) return false;
    for (std::size_t i = 0; i < kChild.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kChild[i]) return false;
    }
    return true;
}

// The line without the blanks around it: spaces and TABs (no GBK trail byte is either), then full-width spaces.
std::string trimmedLine(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return trimSpaces(line.substr(first, line.find_last_not_of(" \t") + 1 - first));
}

}  // namespace

std::vector<int> emptiedGroups(std::string_view text, std::span<const int> dropped) {
    std::vector<int> emptied;
    std::vector<OpenGroup> open;
    int child = 0;  // the #CHILD line whose "(" may come next, or 0
    std::size_t nextDropped = 0;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end;
        if (start < text.size()) start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
        ++number;
        while (nextDropped < dropped.size() && dropped[nextDropped] < number)
            ++nextDropped;
        const bool lineDropped = nextDropped < dropped.size() && dropped[nextDropped] == number;

        const std::string trimmed = trimmedLine(line);
        if (trimmed.empty()) continue;
        if (child > 0 && trimmed == "(") {
            open.push_back({child});
            child = 0;
            continue;
        }
        child = 0;
        if (trimmed == ")" && !open.empty()) {
            const OpenGroup group = open.back();
            open.pop_back();
            if (group.lostLine && !group.keepsLine) emptied.push_back(group.childLine);
            if (!open.empty()) open.back().keepsLine = true;
            continue;
        }
        if (startsWithChild(trimmed)) child = number;
        if (open.empty()) continue;
        if (lineDropped) {
            open.back().lostLine = true;
        } else if (trimmed.front() != ';') {
            open.back().keepsLine = true;
        }
    }
    std::sort(emptied.begin(), emptied.end());
    return emptied;
}
