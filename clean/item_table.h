#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "itemdb/paradox_table.h"

// The server's own files read from the disk: its item table, to tell the administrator which listed items the
// server does not know, its monster table, to tell which drop files it never reads, and its gold name. Paths are
// GBK, as the user sees them.

// How many folders above the chosen one are searched: MonItems sits in Mir200/Envir/, three below the
// server's root, which holds Mud2/ and DBServer/ beside Mir200/.
constexpr int kItemTableLevelsUp = 5;

// The largest items table read: real ones are a few hundred KB.
constexpr std::size_t kLargestItemTable = std::size_t{16} << 20;

// Looks for the item table in `directory` and in each folder above it, up to kItemTableLevelsUp, nearest first;
// in each of them at Mud2/DB/StdItems.DB, DBServer/StdItems.DB, DBServer/DB/StdItems.DB, DB/StdItems.DB,
// StdItems.DB itself, then the workbook at Mir200/Envir/Data/cfg_item.xls, Envir/Data/cfg_item.xls,
// Data/cfg_item.xls and cfg_item.xls, every name compared without letter case (trees copied from Windows). A
// relative directory goes up through "..". A table another account could have put there (serverFileDistrust) is
// passed over, and the first such one's refusal goes to `refused` ("" when none). Gives the path found, or "".
// "/srv/mir/Mir200/Envir/MonItems" with /srv/mir/Mud2/db/stditems.db → "/srv/mir/Mud2/db/stditems.db".
std::string findItemTable(std::string_view directory, std::string* refused = nullptr);

// Looks for the monster table as findItemTable does (untrusted ones passed over too), at the same places, named
// Monster.DB and cfg_monster.xls.
std::string findMonsterTable(std::string_view directory);

// The gold name of the server above `directory`: GoldName= of the Mir200/!Setup.txt (or !Setup.txt) found as
// findItemTable finds a table (untrusted ones passed over), else the built-in 金币 (itemdb/server_setup.h).
std::string findGoldName(std::string_view directory);

// The item names of the table at `path`, a Paradox table or an Excel 97-2003 workbook told apart by their first
// bytes, or the message that says why they cannot be had (GBK): "物品库无法读取：…（文件不完整）". A link or
// anything but a regular file is not read, nor one above kLargestItemTable.
std::variant<std::vector<std::string>, std::string> loadItemTable(std::string_view path);

// The monster names of the table at `path`, as loadItemTable reads an item table: "怪物库无法读取：…".
std::variant<std::vector<std::string>, std::string> loadMonsterTable(std::string_view path);

// Why a table is damaged, in a few words: TableDamage::truncated → "文件不完整".
std::string_view damageMessage(TableDamage damage);
