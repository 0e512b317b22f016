#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The monsters of the server's monster table, to tell the drop files it reads (MonItems/<monster>.txt) from those
// it never reads. The server opens the file by the monster's name, and Windows finds a file in any ASCII letter
// case, so names are compared without it.
class MonsterNames {
public:
    explicit MonsterNames(std::vector<std::string> names);

    // Whether `name` (GBK) is a monster of the table: "Skeleton" with "skeleton" in the table → true.
    bool has(std::string_view name) const;

    // A monster of the table whose name is one character from `name` (one changed, added or taken away, walking
    // GBK by character), the first in table order, or "": with 骷髅精灵 in the table, 骷髅精鹰 → 骷髅精灵.
    std::string nearTo(std::string_view name) const;

    std::size_t size() const { return names_.size(); }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> folded_;  // each name with its ASCII letters made small
};
