#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A Paradox table written in memory for the tests of its reader and of the job: the header with its field
// descriptors and names, then the records in chained blocks. Header-only, so that each layer's tests take it
// without a library of its own.

struct ParadoxFieldShape {
    std::string name;
    std::uint8_t type = 1;  // 1: text
    std::uint8_t size = 1;
};

struct ParadoxTableShape {
    std::vector<ParadoxFieldShape> fields = {{"Idx", 4, 4}, {"Name", 1, 14}, {"StdMode", 3, 2}};
    std::vector<std::string> names;   // each record's Name (GBK), NUL-padded to the field's size
    int version = 12;                 // the version byte: 12 for version 7, under 5 for the older header
    int blockKib = 1;                 // the block size in KiB
    std::size_t recordsPerBlock = 0;  // 0: as many as a block holds
    std::uint16_t headerSize = 0x800;
};

// Where a test finds what it damages.
constexpr std::size_t kParadoxRecordCountAt = 0x06;
constexpr std::size_t kParadoxFirstBlockAt = 0x0E;

inline void putParadoxU16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

inline void putParadoxU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    putParadoxU16(bytes, at, value & 0xFFFF);
    putParadoxU16(bytes, at + 2, value >> 16);
}

// Block `n` (from 1) of a table written by paradoxTable: where its header starts.
inline std::size_t paradoxBlockAt(const ParadoxTableShape& shape, std::size_t n) {
    return shape.headerSize + (n - 1) * static_cast<std::size_t>(shape.blockKib) * 1024;
}

inline std::string paradoxTable(const ParadoxTableShape& shape) {
    std::size_t recordSize = 0;
    std::size_t nameAt = 0;
    std::size_t nameSize = 0;
    for (const ParadoxFieldShape& field : shape.fields) {
        if (field.name == "Name") nameAt = recordSize, nameSize = field.size;
        recordSize += field.size;
    }
    const std::size_t blockSize = static_cast<std::size_t>(shape.blockKib) * 1024;
    const std::size_t fits = recordSize == 0 ? 1 : (blockSize - 6) / recordSize;
    const std::size_t perBlock = shape.recordsPerBlock > 0 ? shape.recordsPerBlock : std::max<std::size_t>(fits, 1);
    const std::size_t blocks = (shape.names.size() + perBlock - 1) / perBlock;

    std::string bytes(shape.headerSize + blocks * blockSize, '\0');
    putParadoxU16(bytes, 0x00, static_cast<unsigned>(recordSize));
    putParadoxU16(bytes, 0x02, shape.headerSize);
    bytes[0x04] = 2;
    bytes[0x05] = static_cast<char>(shape.blockKib);
    putParadoxU32(bytes, kParadoxRecordCountAt, static_cast<std::uint32_t>(shape.names.size()));
    putParadoxU16(bytes, 0x0A, static_cast<unsigned>(blocks));
    putParadoxU16(bytes, 0x0C, static_cast<unsigned>(blocks));
    putParadoxU16(bytes, kParadoxFirstBlockAt, blocks > 0 ? 1 : 0);
    putParadoxU16(bytes, 0x10, static_cast<unsigned>(blocks));
    putParadoxU16(bytes, 0x21, static_cast<unsigned>(shape.fields.size()));
    bytes[0x39] = static_cast<char>(shape.version);
    std::size_t at = shape.version >= 5 ? 0x78 : 0x58;
    for (const ParadoxFieldShape& field : shape.fields) {
        bytes[at++] = static_cast<char>(field.type);
        bytes[at++] = static_cast<char>(field.size);
    }
    at += (shape.fields.size() + 1) * 4;
    const std::string tableName = "StdItems.DB";
    std::copy(tableName.begin(), tableName.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += shape.version >= 12 ? 261 : 79;
    for (const ParadoxFieldShape& field : shape.fields) {
        std::copy(field.name.begin(), field.name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        at += field.name.size() + 1;
    }

    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t start = paradoxBlockAt(shape, b + 1);
        const std::size_t first = b * perBlock;
        const std::size_t count = std::min(perBlock, shape.names.size() - first);
        putParadoxU16(bytes, start, b + 1 < blocks ? static_cast<unsigned>(b + 2) : 0);
        putParadoxU16(bytes, start + 2, static_cast<unsigned>(b));
        putParadoxU16(bytes, start + 4, static_cast<unsigned>((count - 1) * recordSize));
        for (std::size_t r = 0; r < count; ++r) {
            const std::string& name = shape.names[first + r];
            const std::size_t n = std::min(name.size(), nameSize);
            std::copy_n(name.begin(), n,
                        bytes.begin() + static_cast<std::ptrdiff_t>(start + 6 + r * recordSize + nameAt));
        }
    }
    return bytes;
}
