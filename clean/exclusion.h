#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The folders and files a run leaves out (--exclude, the window's 排除 box): a backup copy of the tables kept
// inside the tree (B/, 备份20240101/) is not walked, read, locked or written. Patterns and paths are GBK.

// Whether the glob `pattern` matches the whole of `relative`, a path below the tree. Both are taken by GBK
// character, "/" and "\" alike as separators (never a byte inside a two-byte character), letters without case:
// "*" is any run of characters within one path step, "?" one character; a separator at either end of the
// pattern and a leading "./" do not count. ("备份*", "备份20240101") and ("*/old", "a/OLD") match;
// ("B", "a/B") does not: the pattern names the path from the tree's top.
bool globMatches(std::string_view pattern, std::string_view relative);

// What the walks consult before they take an entry: true when `shownPath` (the entry's path as the user sees it,
// beginning with the tree's own) is left out. None leaves nothing out.
using ExcludeFilter = std::function<bool(const std::string& shownPath)>;

// The filter for `patterns` on the tree shown as `root`: each path left out is added to `leftOut` (when given)
// the first time it is met. No patterns give no filter.
ExcludeFilter excludeFilter(const std::vector<std::string>& patterns, std::string_view root,
                            std::vector<std::string>* leftOut = nullptr);

// The patterns of a box or a command line, split at "|", "｜", ";", "；" and line breaks, trimmed, blank ones dropped:
// "B | 备份*" → {B, 备份*}.
std::vector<std::string> excludeMembers(std::string_view typed);
