#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "itemdb/paradox_table.h"

// The newer engine layouts keep their item and monster tables (Mir200/Envir/Data/cfg_item.xls, cfg_monster.xls)
// as Excel 97-2003 workbooks: a compound file (a FAT of 512- or 4096-byte sectors, a directory, streams; small
// streams in a mini stream of 64-byte sectors) whose "Workbook" stream holds BIFF8 records: the globals (the
// shared strings, SST with its CONTINUE records, and a BOUNDSHEET per sheet), then each sheet's cells.
// Multi-byte fields are little-endian.

// Whether the bytes start as a compound file does (D0 CF 11 E0 A1 B1 1A E1): a workbook, not a Paradox table.
bool looksLikeWorkbook(std::string_view bytes);

// The names of a workbook table, in row order: in the first sheet that has one, the header row is the first row
// with a text cell "Name" (ASCII letter case and blanks aside); below it, each row whose first cell is not a
// "//" comment gives the text of its Name cell, blanks trimmed, when it has one. Rows above the header are
// comments. Every sector, stream, record and string is checked against the bytes at hand, so a damaged workbook
// gives TableDamage::badWorkbook (or noNameField), never a read past the end, a loop or a large allocation.
// Names are UTF-16, as the workbook holds them.
// Rows "//;ver", "Idx Name StdMode", "1 金币 0" → {u"金币"}.
std::variant<std::vector<std::u16string>, TableDamage> readWorkbookNames(std::string_view bytes);
