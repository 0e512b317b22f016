#pragma once

#include <string>
#include <string_view>

// One folder too high: the user chose the folder that holds MonItems (Envir, say) rather than MonItems itself.
// The drop tables are in MonItems; a drop-like line in an NPC script beside it is no drop table.

// The MonItems folder (any letter case) right inside the folder `location` (GBK, opened as the run opens it)
// when that folder is not itself named MonItems, shown below `shown` ("D:\Envir" → "D:\Envir\MonItems"); ""
// when there is none or the folder cannot be listed.
std::string monItemsInside(std::string_view location, std::string_view shown);

// "这里有 MonItems 文件夹，要改用它吗？D:\Envir\MonItems" (GBK), the warning before a run on `shown`; "" when
// monItemsInside finds none.
std::string wrongFolderWarning(std::string_view location, std::string_view shown);
