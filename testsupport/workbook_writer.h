#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An Excel 97-2003 workbook written in memory for the tests of its reader and of the job: a compound file of
// 512-byte sectors (the FAT in sector 0, the directory in sector 1, the "Workbook" stream after them, padded to
// the 4096 bytes below which a stream would go to the mini stream), holding BIFF8 globals with the shared strings
// and one worksheet whose text cells name them. Header-only, as paradox_writer.h.

// The rows of the one sheet; an empty cell is written as no cell.
using WorkbookRows = std::vector<std::vector<std::u16string>>;

// Where a test finds what it damages: the Workbook stream's first byte, and its BOF record there.
constexpr std::size_t kWorkbookStreamAt = 512 * 3;

inline void putWorkbookU16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

inline void putWorkbookU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    putWorkbookU16(bytes, at, value & 0xFFFF);
    putWorkbookU16(bytes, at + 2, value >> 16);
}

inline void appendWorkbookRecord(std::string& stream, unsigned type, const std::string& data) {
    std::string header(4, '\0');
    putWorkbookU16(header, 0, type);
    putWorkbookU16(header, 2, static_cast<unsigned>(data.size()));
    stream += header + data;
}

inline std::string workbookBof(unsigned kind) {
    std::string data(16, '\0');
    putWorkbookU16(data, 0, 0x0600);
    putWorkbookU16(data, 2, kind);
    return data;
}

inline std::string workbookStream(const WorkbookRows& rows) {
    std::vector<std::u16string> strings;
    std::string cells;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].empty()) continue;
            std::string cell(10, '\0');
            putWorkbookU16(cell, 0, static_cast<unsigned>(r));
            putWorkbookU16(cell, 2, static_cast<unsigned>(c));
            putWorkbookU32(cell, 6, static_cast<std::uint32_t>(strings.size()));
            strings.push_back(rows[r][c]);
            appendWorkbookRecord(cells, 0x00FD, cell);
        }
    }
    std::string sst(8, '\0');
    putWorkbookU32(sst, 0, static_cast<std::uint32_t>(strings.size()));
    putWorkbookU32(sst, 4, static_cast<std::uint32_t>(strings.size()));
    for (const std::u16string& text : strings) {
        std::string header(3, '\0');
        putWorkbookU16(header, 0, static_cast<unsigned>(text.size()));
        header[2] = 0x01;  // two bytes a character
        sst += header;
        for (const char16_t unit : text) {
            std::string pair(2, '\0');
            putWorkbookU16(pair, 0, unit);
            sst += pair;
        }
    }
    std::string globals;
    appendWorkbookRecord(globals, 0x0809, workbookBof(0x0005));
    std::string sheet(6, '\0');
    sheet += std::string("\x06\x00Sheet1", 8);
    const std::size_t sheetPositionAt = globals.size() + 4;
    appendWorkbookRecord(globals, 0x0085, sheet);
    appendWorkbookRecord(globals, 0x00FC, sst);
    appendWorkbookRecord(globals, 0x000A, "");
    putWorkbookU32(globals, sheetPositionAt, static_cast<std::uint32_t>(globals.size()));
    appendWorkbookRecord(globals, 0x0809, workbookBof(0x0010));
    globals += cells;
    appendWorkbookRecord(globals, 0x000A, "");
    return globals;
}

inline std::string workbookFile(const WorkbookRows& rows) {
    std::string stream = workbookStream(rows);
    if (stream.size() < 4096) stream.resize(4096, '\0');
    const std::size_t streamSectors = (stream.size() + 511) / 512;
    std::string bytes(512 * 3 + streamSectors * 512, '\0');
    bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    putWorkbookU16(bytes, 0x18, 0x003E);
    putWorkbookU16(bytes, 0x1A, 0x0003);
    putWorkbookU16(bytes, 0x1C, 0xFFFE);
    putWorkbookU16(bytes, 0x1E, 9);
    putWorkbookU16(bytes, 0x20, 6);
    putWorkbookU32(bytes, 0x2C, 1);           // one FAT sector
    putWorkbookU32(bytes, 0x30, 1);           // the directory in sector 1
    putWorkbookU32(bytes, 0x38, 4096);        // the mini stream cutoff
    putWorkbookU32(bytes, 0x3C, 0xFFFFFFFE);  // no mini FAT
    putWorkbookU32(bytes, 0x44, 0xFFFFFFFE);  // no DIFAT sector
    putWorkbookU32(bytes, 0x4C, 0);           // the FAT in sector 0
    for (std::size_t i = 1; i < 109; ++i)
        putWorkbookU32(bytes, 0x4C + 4 * i, 0xFFFFFFFF);
    // The FAT: itself, the directory's one sector, then the stream's chain.
    const std::size_t fat = 512;
    for (std::size_t i = 0; i < 128; ++i)
        putWorkbookU32(bytes, fat + 4 * i, 0xFFFFFFFF);
    putWorkbookU32(bytes, fat, 0xFFFFFFFD);
    putWorkbookU32(bytes, fat + 4, 0xFFFFFFFE);
    for (std::size_t s = 0; s < streamSectors; ++s)
        putWorkbookU32(bytes, fat + 4 * (2 + s),
                       s + 1 == streamSectors ? 0xFFFFFFFE : static_cast<std::uint32_t>(3 + s));
    const std::size_t directory = 512 * 2;
    const auto entry = [&](std::size_t n, const std::u16string& name, int type, std::uint32_t child,
                           std::uint32_t start, std::uint32_t size) {
        const std::size_t at = directory + 128 * n;
        for (std::size_t i = 0; i < name.size(); ++i)
            putWorkbookU16(bytes, at + 2 * i, name[i]);
        putWorkbookU16(bytes, at + 64, static_cast<unsigned>(2 * name.size() + 2));
        bytes[at + 66] = static_cast<char>(type);
        bytes[at + 67] = 1;
        putWorkbookU32(bytes, at + 68, 0xFFFFFFFF);
        putWorkbookU32(bytes, at + 72, 0xFFFFFFFF);
        putWorkbookU32(bytes, at + 76, child);
        putWorkbookU32(bytes, at + 116, start);
        putWorkbookU32(bytes, at + 120, size);
    };
    entry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
    entry(1, u"Workbook", 2, 0xFFFFFFFF, 2, static_cast<std::uint32_t>(stream.size()));
    for (std::size_t n = 2; n < 4; ++n) {
        putWorkbookU32(bytes, directory + 128 * n + 68, 0xFFFFFFFF);
        putWorkbookU32(bytes, directory + 128 * n + 72, 0xFFFFFFFF);
        putWorkbookU32(bytes, directory + 128 * n + 76, 0xFFFFFFFF);
    }
    bytes.replace(kWorkbookStreamAt, stream.size(), stream);
    return bytes;
}
