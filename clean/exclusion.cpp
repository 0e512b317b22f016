/*
 * Matches GBK glob patterns against paths below a tree and builds the filter the walks consult
 * before taking an entry. Both pattern and path are split into characters, with separators unified
 * and ASCII letters lower-cased. They are then trimmed of end separators and a leading "./", and
 * matched recursively, with "*" confined to one path step. excludeFilter strips the root prefix
 * from each shown path, tries every pattern, and records each hit once in leftOut. excludeMembers
 * turns typed input into the pattern list.
 */
#include "clean/exclusion.h"

#include <algorithm>
#include <memory>

#include "sys/tree.h"

namespace {

// The characters of a GBK text; a separator becomes "/", an ASCII letter lower case.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A lead byte of 0x81 or above takes the next byte with it, so a trail byte 5C is never
        // taken for "\"; a lone high byte at the very end stays one character.
        const std::size_t length = lead >= 0x81 && i + 1 < text.size() ? 2 : 1;
        std::string c(text.substr(i, length));
        if (length == 1) {
            if (c[0] == '\\') c[0] = '/';
            if (c[0] >= 'A' && c[0] <= 'Z') c[0] = static_cast<char>(c[0] + 0x20);
        }
        out.push_back(std::move(c));
        i += length;
    }
    return out;
}

// Without separators at either end, nor a leading "./".
std::vector<std::string> trimmedPath(std::vector<std::string> path) {
    while (path.size() >= 2 && path[0] == "." && path[1] == "/")
        path.erase(path.begin(), path.begin() + 2);
    while (!path.empty() && path.front() == "/")
        path.erase(path.begin());
    while (!path.empty() && path.back() == "/")
        path.pop_back();
    return path;
}

// Whether the pattern from p matches the path from s through to its end; "*" recurses once for
// each candidate end.
bool matches(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& path,
             std::size_t s) {
    while (p < pattern.size()) {
        if (pattern[p] == "*") {
            // Any run within one step: try each end up to the next separator.
            for (std::size_t end = s;; ++end) {
                if (matches(pattern, p + 1, path, end)) return true;
                // Stopping at the path's end or a separator lets "*" match nothing but never cross
                // a step: "备份*" against "备份1/怪物.txt" fails at the "/".
                if (end == path.size() || path[end] == "/") return false;
            }
        }
        if (s == path.size()) return false;
        // "?" takes any one character except a separator; anything else must equal the path's
        // character exactly.
        if (pattern[p] == "?" ? path[s] == "/" : pattern[p] != path[s]) return false;
        ++p;
        ++s;
    }
    return s == path.size();
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view relative) {
    const std::vector<std::string> p = trimmedPath(characters(pattern));
    const std::vector<std::string> s = trimmedPath(characters(relative));
    // A pattern that trims to nothing (empty, or only separators) matches no path at all.
    return !p.empty() && matches(p, 0, s, 0);
}

ExcludeFilter excludeFilter(const std::vector<std::string>& patterns, std::string_view root,
                            std::vector<std::string>* leftOut) {
    if (patterns.empty()) return {};
    std::string prefix(root);
    // The trailing separator keeps root "/t" from claiming "/tx/a", and makes the relative part
    // start just after it.
    if (prefix.empty() || prefix.back() != kPathSeparator) prefix += kPathSeparator;
    return [patterns, prefix, leftOut](const std::string& shownPath) {
        // The root itself (no longer than the prefix) and paths outside it are never left out.
        if (shownPath.size() <= prefix.size() || shownPath.compare(0, prefix.size(), prefix) != 0) return false;
        const std::string_view relative = std::string_view(shownPath).substr(prefix.size());
        const bool out = std::any_of(patterns.begin(), patterns.end(),
                                     [&](const std::string& pattern) { return globMatches(pattern, relative); });
        // The counting pass and the processing pass meet each entry once each.
        if (out && leftOut && std::find(leftOut->begin(), leftOut->end(), shownPath) == leftOut->end())
            leftOut->push_back(shownPath);
        return out;
    };
}

std::vector<std::string> excludeMembers(std::string_view typed) {
    std::vector<std::string> members;
    std::string current;
    for (std::size_t i = 0; i < typed.size();) {
        const auto lead = static_cast<unsigned char>(typed[i]);
        // The same two-byte rule as characters, so a trail byte equal to "|" or ";" never splits a
        // pattern.
        if (lead >= 0x81 && i + 1 < typed.size()) {
            // "；" (A3BB) and "｜" (A3FC) from a Chinese input method separate as their ASCII forms do.
            const std::string_view c = typed.substr(i, 2);
            if (c == "\xA3\xBB" || c == "\xA3\xFC") {
                members.push_back(trimmed(current));
                current.clear();
            } else {
                current += c;
            }
            i += 2;
            continue;
        }
        const char c = typed[i++];
        if (c == '|' || c == ';' || c == '\r' || c == '\n') {
            members.push_back(trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    members.push_back(trimmed(current));
    // Members blank after trimming, as from "a||b" or a trailing ";", are dropped here.
    members.erase(std::remove(members.begin(), members.end(), std::string()), members.end());
    return members;
}
