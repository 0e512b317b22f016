#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The server's standard items table (StdItems.DB) is a Paradox table: a header of `headerSize` bytes (sizes,
// counts, a type and size byte per field, then the table's and the fields' names), followed by data blocks of
// 1 to 32 KiB. Each block starts with the number of the next block, of the one before it (0: none) and the
// offset of its last record (negative: the block is empty), then holds its records of `recordSize` bytes,
// each the fields side by side. Blocks are numbered from 1; block n stands at headerSize + (n - 1) * blockSize.
// Multi-byte header fields are little-endian.

// Why a table could not be read. Every count and number is checked against the bytes at hand before it is
// used, so a damaged table gives one of these, never a read past the end, a loop or a large allocation.
enum class TableDamage {
    truncated,      // the header, or a block it names, lies past the end of the bytes
    badHeader,      // sizes no table has: no fields, a record of 0 bytes, a block size of 0 or over 32 KiB
    badFields,      // the field sizes do not add up to the record size, or a field's name is missing
    noNameField,    // no text field named Name
    badBlocks,      // a block number outside the file, a block met twice, or a record count its block cannot hold
    countMismatch,  // the blocks hold another number of records than the header says
    badWorkbook,    // a workbook whose compound file, streams or records do not hold together
};

struct TableField {
    std::string name;
    std::uint8_t type = 0;  // 1: text (GBK, NUL-padded); the other types are never decoded here
    std::uint8_t size = 0;  // bytes in a record
};

struct ItemTable {
    std::uint16_t recordSize = 0;
    std::uint16_t headerSize = 0;
    std::uint32_t recordCount = 0;
    std::vector<TableField> fields;
    std::vector<std::string> names;  // the Name field of each record in block order, cut at its first NUL;
                                     // records whose Name is empty give none
};

// Reads a whole Paradox table from its bytes and takes the text field named "Name" (letter case aside).
// A table of 2 records 金币, 木剑 → names {"金币", "木剑"}; "" → truncated.
std::variant<ItemTable, TableDamage> readItemTable(std::string_view bytes);
