/*
 * Checks readItemTable against tables built from a ParadoxTableShape by the test writer, and
 * against the real tables of two server packs when a samples folder is at hand. Each good case
 * changes one thing in a three-record shape and compares the names read back. Each damage case
 * edits the written bytes at a header or block offset and expects one TableDamage. The real-table
 * test is skipped when its folder holds no sample.
 */
#include "itemdb/paradox_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "testsupport/gbk.h"
#include "testsupport/paradox_writer.h"

namespace {

// The shape every case starts from. As the header test shows, its default fields give 20-byte
// records, a 0x800-byte header, Name as the second field and a 2-byte StdMode as the third.
ParadoxTableShape threeItems() {
    ParadoxTableShape shape;
    shape.names = {gbk("金币"), gbk("木剑"), gbk("祝福油")};
    return shape;
}

// On damage it adds a failure that prints the damage's number and returns an empty table, so the
// caller's comparison fails too but the loop still goes on to the other cases.
ItemTable readOk(const std::variant<ItemTable, TableDamage>& read) {
    if (const auto* damage = std::get_if<TableDamage>(&read)) {
        ADD_FAILURE() << "damaged: " << static_cast<int>(*damage);
        return {};
    }
    return std::get<ItemTable>(read);
}

// One good case: `change` edits a fresh copy of threeItems, and `want` is the exact list of names
// the read must give.
struct GoodCase {
    const char* name;
    std::function<void(ParadoxTableShape&)> change;
    std::vector<std::string> want;
};

TEST(ParadoxTable, ReadsTheNamesOfEveryRecordInBlockOrder) {
    const GoodCase cases[] = {
        {"one block", [](ParadoxTableShape&) {}, {gbk("金币"), gbk("木剑"), gbk("祝福油")}},
        {"a block per record, chained",
         [](ParadoxTableShape& s) { s.recordsPerBlock = 1; },
         {gbk("金币"), gbk("木剑"), gbk("祝福油")}},
        {"the header before version 4 has no extra bytes",
         [](ParadoxTableShape& s) { s.version = 4; },
         {gbk("金币"), gbk("木剑"), gbk("祝福油")}},
        {"version 4 to 5 names the table in 79 bytes",
         [](ParadoxTableShape& s) { s.version = 10; },
         {gbk("金币"), gbk("木剑"), gbk("祝福油")}},
        {"Name found by its name, not its place",
         [](ParadoxTableShape& s) {
             // Name is the last of four fields, at record offset 4 + 2 + 9 = 15, and a text field
             // (Looks) stands before it, so only a match by name finds the right bytes.
             s.fields = {{"Idx", 4, 4}, {"StdMode", 3, 2}, {"Looks", 1, 9}, {"Name", 1, 14}};
         },
         {gbk("金币"), gbk("木剑"), gbk("祝福油")}},
        {"a name filling its field has no NUL",
         [](ParadoxTableShape& s) { s.names = {gbk("超级金创药大量包")}; },
         {gbk("超级金创药大量包").substr(0, 14)}},
        {"an empty name is no item",
         [](ParadoxTableShape& s) {
             // The empty name gives no entry at all rather than an empty string, so only the
             // second record's name comes back.
             s.names = {"", gbk("木剑")};
         },
         {gbk("木剑")}},
        {"a name is cut at its first NUL", [](ParadoxTableShape& s) { s.names = {std::string("ab\0cd", 5)}; }, {"ab"}},
        {"no records, no blocks", [](ParadoxTableShape& s) { s.names.clear(); }, {}},
        {"a larger block",
         [](ParadoxTableShape& s) {
             // 300 records of 20 bytes are 6000 bytes, more than one 4 KiB block holds, so the
             // reader must follow the block chain with the larger block size.
             s.blockKib = 4;
             s.names.assign(300, "x");
         },
         std::vector<std::string>(300, "x")},
    };
    // Each case gets its own shape, so no change leaks into the next one; SCOPED_TRACE puts the
    // case's name on every failure inside it.
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParadoxTableShape shape = threeItems();
        c.change(shape);
        EXPECT_EQ(readOk(readItemTable(paradoxTable(shape))).names, c.want);
    }
}

// Checks what the header gives besides the names, for the three-record default shape.
TEST(ParadoxTable, GivesTheHeadersSizesAndFields) {
    const ItemTable table = readOk(readItemTable(paradoxTable(threeItems())));
    EXPECT_EQ(table.recordSize, 20);
    EXPECT_EQ(table.headerSize, 0x800);
    EXPECT_EQ(table.recordCount, 3u);
    ASSERT_EQ(table.fields.size(), 3u);
    EXPECT_EQ(table.fields[1].name, "Name");
    EXPECT_EQ(table.fields[2].name, "StdMode");
    EXPECT_EQ(table.fields[2].size, 2);
}

// One damage case: `damage` edits the written bytes, and it gets the shape so that it can find a
// block's offset with paradoxBlockAt.
struct DamageCase {
    const char* name;
    std::function<void(std::string&, const ParadoxTableShape&)> damage;
    TableDamage want;
};

TEST(ParadoxTable, ADamagedTableGivesItsDamage) {
    // Byte offset of block n in the written table. The cases capture this by reference.
    const auto block = [](const ParadoxTableShape& s, std::size_t n) { return paradoxBlockAt(s, n); };
    // Offsets edited in the header: 0x00 is the record size, 0x02 the header size, 0x04 the file
    // type, 0x05 the block size in KiB, 0x21 the field count, and 0x78 starts the type and size
    // byte pairs, so 0x78 + 3 is the second field's size. In a block, +4 is the last record's
    // offset: 7 is no multiple of 20, 1020 is a multiple whose record cannot fit inside the block,
    // and 0xFFEC is −20, which marks the block as empty. A count of 0xFFFFFFFF must give a
    // mismatch rather than a large allocation.
    const DamageCase cases[] = {
        {"no bytes", [](std::string& b, const ParadoxTableShape&) { b.clear(); }, TableDamage::truncated},
        {"cut inside the header", [](std::string& b, const ParadoxTableShape&) { b.resize(0x400); },
         TableDamage::truncated},
        {"cut inside the last block",
         [](std::string& b, const ParadoxTableShape& s) { b.resize(paradoxBlockAt(s, 3) + 10); },
         TableDamage::truncated},
        {"an index file, not a table", [](std::string& b, const ParadoxTableShape&) { b[0x04] = 1; },
         TableDamage::badHeader},
        {"no fields", [](std::string& b, const ParadoxTableShape&) { putParadoxU16(b, 0x21, 0); },
         TableDamage::badHeader},
        {"records of 0 bytes", [](std::string& b, const ParadoxTableShape&) { putParadoxU16(b, 0x00, 0); },
         TableDamage::badHeader},
        {"blocks of 0 bytes", [](std::string& b, const ParadoxTableShape&) { b[0x05] = 0; }, TableDamage::badHeader},
        {"blocks over 32 KiB", [](std::string& b, const ParadoxTableShape&) { b[0x05] = 33; }, TableDamage::badHeader},
        {"a header smaller than its own fields",
         [](std::string& b, const ParadoxTableShape&) { putParadoxU16(b, 2, 8); }, TableDamage::badHeader},
        {"a record larger than a block", [](std::string& b, const ParadoxTableShape&) { putParadoxU16(b, 0, 2000); },
         TableDamage::badHeader},
        {"field sizes past the record", [](std::string& b, const ParadoxTableShape&) { b[0x78 + 3] = 100; },
         TableDamage::badFields},
        {"a field of 0 bytes", [](std::string& b, const ParadoxTableShape&) { b[0x78 + 5] = 0; },
         TableDamage::badFields},
        {"more fields than names", [](std::string& b, const ParadoxTableShape&) { putParadoxU16(b, 0x21, 900); },
         TableDamage::badFields},
        {"field names without their end",
         [](std::string& b, const ParadoxTableShape&) {
             // Every byte after the descriptors, up to the header's end, made a letter.
             std::fill(b.begin() + 0x78 + 6 + 16, b.begin() + 0x800, 'a');
         },
         TableDamage::badFields},
        {"first block beyond the file",
         [](std::string& b, const ParadoxTableShape&) { putParadoxU16(b, kParadoxFirstBlockAt, 500); },
         TableDamage::badBlocks},
        {"a block chain that loops",
         [&](std::string& b, const ParadoxTableShape& s) { putParadoxU16(b, block(s, 2), 1); }, TableDamage::badBlocks},
        {"a block that names itself next",
         [&](std::string& b, const ParadoxTableShape& s) { putParadoxU16(b, block(s, 1), 1); }, TableDamage::badBlocks},
        {"a last record between two records",
         [&](std::string& b, const ParadoxTableShape& s) { putParadoxU16(b, block(s, 1) + 4, 7); },
         TableDamage::badBlocks},
        {"a last record past its block",
         [&](std::string& b, const ParadoxTableShape& s) { putParadoxU16(b, block(s, 1) + 4, 1020); },
         TableDamage::badBlocks},
        {"more records said than the blocks hold",
         [](std::string& b, const ParadoxTableShape&) { putParadoxU32(b, kParadoxRecordCountAt, 0xFFFFFFFF); },
         TableDamage::countMismatch},
        {"fewer records said than the blocks hold",
         [](std::string& b, const ParadoxTableShape&) { putParadoxU32(b, kParadoxRecordCountAt, 2); },
         TableDamage::countMismatch},
        {"an empty block where records were said",
         [&](std::string& b, const ParadoxTableShape& s) { putParadoxU16(b, block(s, 3) + 4, 0xFFEC); },
         TableDamage::countMismatch},
    };
    // With one record per block the three records lie in blocks 1 to 3, which are the blocks the
    // cases edit. ASSERT_TRUE returns from the whole test, so a read that succeeds stops the cases
    // after it from running.
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParadoxTableShape shape = threeItems();
        shape.recordsPerBlock = 1;
        std::string bytes = paradoxTable(shape);
        c.damage(bytes, shape);
        const auto read = readItemTable(bytes);
        ASSERT_TRUE(std::holds_alternative<TableDamage>(read));
        // Compared as ints so that a failure prints the numbers of both damages.
        EXPECT_EQ(static_cast<int>(std::get<TableDamage>(read)), static_cast<int>(c.want));
    }
}

// Neither shape has a text field named Name. "Names" is text but is a longer name, and "Name" has
// type 4, not text 1.
TEST(ParadoxTable, NeedsATextFieldNamedName) {
    for (const auto& fields : {std::vector<ParadoxFieldShape>{{"Idx", 4, 4}, {"Names", 1, 14}},
                               std::vector<ParadoxFieldShape>{{"Idx", 4, 4}, {"Name", 4, 4}}}) {
        ParadoxTableShape shape = threeItems();
        shape.fields = fields;
        const auto read = readItemTable(paradoxTable(shape));
        ASSERT_TRUE(std::holds_alternative<TableDamage>(read));
        EXPECT_EQ(std::get<TableDamage>(read), TableDamage::noNameField);
    }
}

// The real tables that two server packs ship, when their folder is at hand (never copied here).
std::filesystem::path samplesFolder() {
    // The VELMORA_SAMPLES environment variable, when set, wins over the folder that the build
    // defines in VELMORA_DEFAULT_SAMPLES.
    if (const char* set = std::getenv("VELMORA_SAMPLES")) return set;
    return VELMORA_DEFAULT_SAMPLES;
}

// What one real table must give: its record size, the record count in its header, the number of
// fields and names, and its first names.
struct SampleCase {
    const char* file;
    std::uint16_t recordSize;
    std::uint32_t records;
    std::size_t fields;
    std::size_t names;
    std::vector<std::string> first;  // the first names, as a hex dump of the first block shows them
};

TEST(ParadoxTable, ReadsTheRealTables) {
    const std::filesystem::path folder = samplesFolder();
    // Only the first file's presence is checked. If the second file is missing, its read gets no
    // bytes and fails as truncated.
    if (!std::filesystem::exists(folder / "StdItems-a.DB")) GTEST_SKIP() << "no sample tables in " << folder;
    const SampleCase cases[] = {
        {"StdItems-a.DB", 142, 508, 33, 508, {gbk("金币1"), gbk("金创药(小量)"), gbk("魔法药(小量)")}},
        {"StdItems-b.DB", 359, 468, 41, 468, {gbk("命运之书"), gbk("金创药(小量)")}},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(folder / c.file, std::ios::binary);
        // Reads the whole file as binary, so the GBK bytes and the NULs are kept as they are.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const ItemTable table = readOk(readItemTable(bytes));
        EXPECT_EQ(table.recordSize, c.recordSize);
        EXPECT_EQ(table.headerSize, 2048);
        EXPECT_EQ(table.recordCount, c.records);
        EXPECT_EQ(table.fields.size(), c.fields);
        EXPECT_EQ(table.names.size(), c.names);
        // Compared as hex so that a failure shows the GBK bytes and not raw text; the bound keeps
        // a short list from being indexed past its end.
        for (std::size_t i = 0; i < c.first.size() && i < table.names.size(); ++i)
            EXPECT_EQ(hexBytes(table.names[i]), hexBytes(c.first[i]));
    }
}

}  // namespace
