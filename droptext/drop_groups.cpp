/*
 * Finds the #CHILD groups of a drop table's lines in two ways. emptiedGroups reads decoded text
 * alongside the numbers of the dropped lines, and names the groups a cleaning leaves holding only
 * blanks and comments. groupProblems reads one LineShape per line, as lineShape gives them, and
 * names groups that are empty or broken. Both keep a stack of open brackets and the number of a
 * #CHILD line still waiting for its "(". Only blank lines may stand between that #CHILD line and
 * its bracket.
 */
#include "droptext/drop_groups.h"

#include <algorithm>

#include "droptext/drop_text.h"
#include "text/text_ops.h"

namespace {

// One "(" still open in emptiedGroups. lostLine is set when a dropped line sat directly inside it.
// keepsLine is set when an undropped non-comment line, or a closed nested group, did. Only a group
// that lost a line and kept nothing is named.
struct OpenGroup {
    int childLine;
    bool lostLine = false;
    bool keepsLine = false;
};

// Folds only ASCII capitals, so "#Child" and "#CHILD 2" match. A line shorter than six bytes never
// matches.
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
    // Splits at CR LF, LF or a lone CR. A text ending in a line end gives no empty last line,
    // since the loop stops once start reaches the size.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end;
        if (start < text.size()) start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
        ++number;
        // `dropped` ascends, so one cursor walks it beside the line numbers and skips numbers
        // already passed, repeats included.
        while (nextDropped < dropped.size() && dropped[nextDropped] < number)
            ++nextDropped;
        const bool lineDropped = nextDropped < dropped.size() && dropped[nextDropped] == number;

        const std::string trimmed = trimmedLine(line);
        // A blank line leaves a waiting #CHILD waiting, which lets blank lines stand between it
        // and its bracket.
        if (trimmed.empty()) continue;
        if (child > 0 && trimmed == "(") {
            open.push_back({child});
            child = 0;
            continue;
        }
        // Any other non-blank line, a comment too, ends the wait: "#CHILD", ";x", "(" opens
        // nothing.
        child = 0;
        // A ")" with nothing open falls through, and is then skipped as a line outside every
        // group.
        if (trimmed == ")" && !open.empty()) {
            const OpenGroup group = open.back();
            open.pop_back();
            if (group.lostLine && !group.keepsLine) emptied.push_back(group.childLine);
            // The closed group's brackets count as something left in its parent, even when the
            // group itself was emptied.
            if (!open.empty()) open.back().keepsLine = true;
            continue;
        }
        // A #CHILD line inside a group is also one of the outer group's own lines below.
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

LineShape lineShape(std::string_view line) {
    const std::string trimmed = trimmedLine(line);
    if (trimmed.empty()) return LineShape::blank;
    // The rate test runs on the collapsed line, so a TAB around the rate still counts. It skips
    // only ASCII spaces before the rate, so a line led by a full-width space is other.
    if (dropLineParts(collapseBlanks(line))) return LineShape::dropLine;
    if (trimmed.front() == ';') return LineShape::comment;
    if (startsWithChild(trimmed)) return LineShape::child;
    if (trimmed == "(") return LineShape::open;
    if (trimmed == ")") return LineShape::close;
    return LineShape::other;
}

std::vector<GroupProblem> groupProblems(std::span<const LineShape> shapes) {
    struct Open {
        int line;
        bool headed;
        bool holdsDropLine = false;
    };
    std::vector<GroupProblem> problems;
    std::vector<Open> open;
    int child = 0;  // the #CHILD line whose "(" may come next, or 0
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const LineShape shape = shapes[i];
        if (shape == LineShape::blank) continue;
        if (shape == LineShape::open) {
            if (child == 0) problems.push_back({number, GroupProblem::Kind::broken});
            // A headless "(" is pushed too, so its ")" closes it quietly. headed false keeps it
            // from being called empty, or broken a second time at the end.
            open.push_back({child > 0 ? child : number, child > 0});
            child = 0;
            continue;
        }
        // A #CHILD waiting when any other non-blank line comes is broken at its own line, even
        // when the line is a comment or another #CHILD.
        if (child > 0) problems.push_back({child, GroupProblem::Kind::broken});
        child = 0;
        switch (shape) {
            case LineShape::child:
                child = number;
                break;
            case LineShape::close:
                if (open.empty()) {
                    problems.push_back({number, GroupProblem::Kind::broken});
                } else {
                    const Open group = open.back();
                    open.pop_back();
                    // A headless bracket was named broken already.
                    if (group.headed && !group.holdsDropLine)
                        problems.push_back({group.line, GroupProblem::Kind::empty});
                    // Only a drop line passes upward, so an empty nested group leaves its parent
                    // empty too: #CHILD, (, #CHILD, (, ), ) yields 3 empty, then 1 empty.
                    if (group.holdsDropLine && !open.empty()) open.back().holdsDropLine = true;
                }
                break;
            case LineShape::dropLine:
                if (!open.empty()) open.back().holdsDropLine = true;
                break;
            default:
                break;
        }
    }
    // At the end, a #CHILD still waiting, and each headed group never closed, is broken at its
    // #CHILD line.
    if (child > 0) problems.push_back({child, GroupProblem::Kind::broken});
    for (const Open& group : open)
        if (group.headed) problems.push_back({group.line, GroupProblem::Kind::broken});
    // Problems are found as brackets close, inner first; the nested case above pushes 3 before 1,
    // and sorting gives {1 empty}, {3 empty}.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const GroupProblem& a, const GroupProblem& b) { return a.line < b.line; });
    return problems;
}
