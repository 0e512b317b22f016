#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "itemdb/paradox_table.h"

// The server's standard items table (StdItems.DB) read from the disk, to tell the administrator which listed
// items the server does not know. Paths are GBK, as the user sees them.

// How many folders above the chosen one are searched: MonItems sits in Mir200/Envir/, three below the
// server's root, which holds Mud2/ and DBServer/ beside Mir200/.
constexpr int kItemTableLevelsUp = 5;

// The largest items table read: real ones are a few hundred KB.
constexpr std::size_t kLargestItemTable = std::size_t{16} << 20;

// Looks for StdItems.DB in `directory` and in each folder above it, up to kItemTableLevelsUp, nearest first;
// in each of them at Mud2/DB/StdItems.DB, DBServer/StdItems.DB, DBServer/DB/StdItems.DB, DB/StdItems.DB, then
// StdItems.DB itself, every name compared without letter case (trees copied from Windows). A relative
// directory goes up through "..". A table another account could have put there (serverFileDistrust) is passed
// over, and the first such one's refusal goes to `refused` ("" when none). Gives the path found, or "".
// "/srv/mir/Mir200/Envir/MonItems" with /srv/mir/Mud2/db/stditems.db → "/srv/mir/Mud2/db/stditems.db".
std::string findItemTable(std::string_view directory, std::string* refused = nullptr);

// The item names of the table at `path`, or the message that says why they cannot be had (GBK): "物品库无法读取：
// …（文件不完整）". A link or anything but a regular file is not read, nor one above kLargestItemTable.
std::variant<std::vector<std::string>, std::string> loadItemTable(std::string_view path);

// Why a table is damaged, in a few words: TableDamage::truncated → "文件不完整".
std::string_view damageMessage(TableDamage damage);
