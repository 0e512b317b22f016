/*
 * Parses a block-structured table file held in memory. It reads the little-endian header, then the
 * field descriptors and field names from inside the header, and locates the first field named
 * "name" (ASCII case aside), which must be a text field. It then follows the chain of data blocks
 * from the first block number, reading each record's name up to its first NUL and keeping the
 * non-empty ones. Any inconsistency returns a TableDamage kind instead of a table.
 */
#include "itemdb/paradox_table.h"

#include <algorithm>
#include <cstddef>

namespace {

// Where the header's fields stand.
constexpr std::size_t kRecordSizeAt = 0x00;
constexpr std::size_t kHeaderSizeAt = 0x02;
constexpr std::size_t kFileTypeAt = 0x04;
constexpr std::size_t kBlockKibAt = 0x05;
constexpr std::size_t kRecordCountAt = 0x06;
constexpr std::size_t kFileBlocksAt = 0x0C;
constexpr std::size_t kFirstBlockAt = 0x0E;
constexpr std::size_t kFieldCountAt = 0x21;
constexpr std::size_t kVersionAt = 0x39;
// Tables of version 4.0 and later (version byte 5 and up) have 32 more header bytes before the field
// descriptors; from version 7 (byte 12) the table's own name takes 261 bytes instead of 79.
constexpr std::size_t kDescriptorsAt = 0x58;
constexpr std::size_t kDescriptorsAtFrom4 = 0x78;
constexpr int kVersion4 = 5;
constexpr int kVersion7 = 12;
constexpr std::size_t kTableNameSize = 79;
constexpr std::size_t kTableNameSizeFrom7 = 261;
constexpr std::size_t kPointerSize = 4;
constexpr std::size_t kBlockHeaderSize = 6;
constexpr int kLargestBlockKib = 32;
constexpr std::uint8_t kTextField = 1;
// A table of records, with or without a primary key; the other types are index files.
constexpr std::uint8_t kIndexedTable = 0;
constexpr std::uint8_t kPlainTable = 2;

// No bounds check here; callers keep at and at + 1 (or at + 3) inside bytes.
unsigned byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Little-endian: the bytes 34 12 give 0x1234.
std::uint16_t u16At(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
}

std::uint32_t u32At(std::string_view bytes, std::size_t at) {
    return u16At(bytes, at) | static_cast<std::uint32_t>(u16At(bytes, at + 2)) << 16;
}

// The file's name is folded and compared to lowercase "name", so "NAME" and "Name" match but
// "names" does not.
bool isNameField(std::string_view name) {
    constexpr std::string_view kName = "name";
    return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// The field descriptors and the field names after them, all inside the header.
std::variant<std::vector<TableField>, TableDamage> readFields(std::string_view header, std::size_t count, int version) {
    std::size_t at = version >= kVersion4 ? kDescriptorsAtFrom4 : kDescriptorsAt;
    // Each descriptor is two bytes (type, then size), and all of them must lie inside the header.
    if (at + 2 * count > header.size()) return TableDamage::truncated;
    std::vector<TableField> fields(count);
    for (TableField& field : fields) {
        field.type = static_cast<std::uint8_t>(byteAt(header, at));
        field.size = static_cast<std::uint8_t>(byteAt(header, at + 1));
        at += 2;
    }
    // The pointers that the program holding the table keeps there, then the table's name.
    at += (count + 1) * kPointerSize + (version >= kVersion7 ? kTableNameSizeFrom7 : kTableNameSize);
    for (TableField& field : fields) {
        if (at >= header.size()) return TableDamage::badFields;
        const std::size_t end = header.find('\0', at);
        // Each name must be non-empty and end with a NUL inside the header, or the result is
        // badFields.
        if (end == std::string_view::npos || end == at) return TableDamage::badFields;
        field.name = std::string(header.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

}  // namespace

std::variant<ItemTable, TableDamage> readItemTable(std::string_view bytes) {
    // Every fixed header field lies below 0x58, so this length makes those reads safe.
    if (bytes.size() < kDescriptorsAt) return TableDamage::truncated;
    ItemTable table;
    table.recordSize = u16At(bytes, kRecordSizeAt);
    table.headerSize = u16At(bytes, kHeaderSizeAt);
    table.recordCount = u32At(bytes, kRecordCountAt);
    const unsigned fileType = byteAt(bytes, kFileTypeAt);
    const unsigned blockKib = byteAt(bytes, kBlockKibAt);
    const std::size_t fieldCount = u16At(bytes, kFieldCountAt);
    const int version = static_cast<int>(byteAt(bytes, kVersionAt));
    if (fileType != kIndexedTable && fileType != kPlainTable) return TableDamage::badHeader;
    const std::size_t blockSize = std::size_t{blockKib} * 1024;
    // The || order matters: blockKib == 0 is rejected before blockSize - 6 is computed, which
    // would otherwise wrap. A record must fit in one block after the 6-byte block header.
    if (fieldCount == 0 || table.recordSize == 0 || blockKib == 0 || blockKib > kLargestBlockKib ||
        table.recordSize > blockSize - kBlockHeaderSize || table.headerSize < kDescriptorsAt)
        return TableDamage::badHeader;
    if (bytes.size() < table.headerSize) return TableDamage::truncated;

    // Only the header slice is passed, so field names cannot run into record bytes.
    auto fields = readFields(bytes.substr(0, table.headerSize), fieldCount, version);
    if (const auto* damage = std::get_if<TableDamage>(&fields)) return *damage;
    table.fields = std::move(std::get<std::vector<TableField>>(fields));
    std::size_t recordBytes = 0;
    std::size_t nameAt = 0;
    const TableField* name = nullptr;
    for (const TableField& field : table.fields) {
        if (field.size == 0) return TableDamage::badFields;
        if (!name && isNameField(field.name)) {
            name = &field;
            nameAt = recordBytes;
        }
        recordBytes += field.size;
    }
    if (recordBytes != table.recordSize) return TableDamage::badFields;
    // Only the first field named "name" counts; a later text field with that name is never tried.
    if (!name || name->type != kTextField) return TableDamage::noNameField;

    // Only whole blocks count: a file cut inside its last block lost that block's records.
    const std::size_t blocksAtHand = (bytes.size() - table.headerSize) / blockSize;
    const std::size_t blocksSaid = u16At(bytes, kFileBlocksAt);
    // Indexed by block number from 1; block 0 ends the chain. Seeing a block twice is a cycle,
    // which also bounds the loop.
    std::vector<bool> visited(blocksAtHand + 1, false);
    // Each record found is in the bytes, so the names never outgrow the file, whatever the header says.
    table.names.reserve(std::min<std::size_t>(table.recordCount, bytes.size() / table.recordSize));
    std::uint64_t found = 0;
    for (std::size_t block = u16At(bytes, kFirstBlockAt); block != 0;) {
        // A block past the bytes but within the header's block count means the file was cut short;
        // one beyond both means the chain is corrupt.
        if (block > blocksAtHand) return block <= blocksSaid ? TableDamage::truncated : TableDamage::badBlocks;
        if (visited[block]) return TableDamage::badBlocks;
        visited[block] = true;
        const std::size_t start = table.headerSize + (block - 1) * blockSize;
        const std::size_t next = u16At(bytes, start);
        // This is the offset of the last record after the block header, and a negative value means
        // an empty block. With recordSize 50, an offset of 100 gives records at 0, 50 and 100,
        // three in all, and needs 6 + 100 + 50 ≤ blockSize.
        const auto lastRecordAt = static_cast<std::int16_t>(u16At(bytes, start + 4));
        std::size_t records = 0;
        if (lastRecordAt >= 0) {
            const auto last = static_cast<std::size_t>(lastRecordAt);
            if (last % table.recordSize != 0 || kBlockHeaderSize + last + table.recordSize > blockSize)
                return TableDamage::badBlocks;
            records = last / table.recordSize + 1;
        }
        found += records;
        // Checked after each block, so a chain claiming more records than the header stops early.
        if (found > table.recordCount) return TableDamage::countMismatch;
        for (std::size_t r = 0; r < records; ++r) {
            std::string_view text = bytes.substr(start + kBlockHeaderSize + r * table.recordSize + nameAt, name->size);
            text = text.substr(0, text.find('\0'));
            // Names may number fewer than recordCount because empty names are dropped.
            if (!text.empty()) table.names.emplace_back(text);
        }
        block = next;
    }
    // The blocks together must hold exactly the header's record count.
    if (found != table.recordCount) return TableDamage::countMismatch;
    return table;
}
