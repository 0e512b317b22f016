#pragma once

#include <stop_token>
#include <string>
#include <vector>

// An item that the drop lines of a tree name, and how many lines name it.
struct TreeItem {
    std::string name;  // GBK
    int lines = 0;
};

// Every item the drop lines below the folder `location` (GBK) name, most named first and then by name, read
// as a run reads them (decoded, blanks collapsed, only drop lines; a file that cannot be read whole, a link and
// a folder that cannot be entered are passed over) and never written. Gives what it found so far once `stop` is
// asked; nothing for a folder that cannot be opened. For the item box's completion, gathered in the background.
// Entries that the patterns `exclude` name (clean/exclusion.h) are left out.
std::vector<TreeItem> itemsOfTree(const std::string& location, std::stop_token stop = {},
                                  const std::vector<std::string>& exclude = {});
