/*
 * Tests readWorkbookNames against workbooks that workbookFile builds in memory from rows of UTF-16
 * cells. It also tests the same bytes damaged at fixed places, every cut of one good workbook,
 * and, when a sample folder exists, real workbooks. namesOk turns a damage result into a test
 * failure, so the name cases can compare the lists directly.
 */
#include "itemdb/workbook_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/workbook_writer.h"

namespace {

// The environment variable, when it is set, takes precedence over the folder fixed at build time.
std::filesystem::path samplesFolder() {
    if (const char* set = std::getenv("VELMORA_SAMPLES")) return set;
    return VELMORA_DEFAULT_SAMPLES;
}

std::string bytesOf(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, which readWorkbookNames reports as
    // badWorkbook.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::u16string> namesOk(const std::string& bytes) {
    const auto read = readWorkbookNames(bytes);
    if (const auto* damage = std::get_if<TableDamage>(&read)) {
        // TableDamage is printed as its underlying number so that the failure message names the
        // alternative.
        ADD_FAILURE() << "damaged: " << static_cast<int>(*damage);
        return {};
    }
    return std::get<std::vector<std::u16string>>(read);
}

// Each case checks one reading rule. Rows above the header are dropped, and so are "//" rows below
// it, even with leading blanks. An upper-case " NAME " header still matches. Empty, blank and
// one-cell rows give no name.
TEST(WorkbookTable, TakesTheNameColumnBelowItsHeaderWithoutComments) {
    const struct {
        const char* name;
        WorkbookRows rows;
        std::vector<std::u16string> want;
    } cases[] = {
        {"the item layout: comments, then the header",
         {{u"//;ver", u"1"}, {u"//;x"}, {u"Idx", u"Name", u"StdMode"}, {u"1", u"金币", u"40"}, {u"2", u"木剑", u"5"}},
         {u"金币", u"木剑"}},
        {"the monster layout: the header is a comment row", {{u"//;IDX", u"Name", u"Race"}, {u"1", u"鸡"}}, {u"鸡"}},
        {"comment rows below the header are skipped",
         {{u"Idx", u"Name"}, {u"1", u"鸡"}, {u"//2", u"鹿"}, {u"  //3", u"狼"}, {u"4", u"羊"}},
         {u"鸡", u"羊"}},
        {"Name in another case, blanks trimmed", {{u" NAME "}, {u" 鸡　"}, {u""}, {u"  "}}, {u"鸡"}},
        {"a row without a Name cell gives none", {{u"Idx", u"Name"}, {u"1"}, {u"2", u"鹿"}}, {u"鹿"}},
    };
    for (const auto& c : cases) {
        // The trace labels any failure with the case's name, since all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(namesOk(workbookFile(c.rows)), c.want);
    }
}

TEST(WorkbookTable, DamageIsAnErrorNeverACrash) {
    // A small valid workbook. Each damaged case below copies it and overwrites a single field, so
    // the damage is the only thing wrong.
    const std::string good = workbookFile({{u"Idx", u"Name"}, {u"1", u"金币"}});
    const struct {
        const char* name;
        std::string bytes;
        TableDamage want;
    } cases[] = {
        {"no Name header", workbookFile({{u"Idx", u"名字"}, {u"1", u"金币"}}), TableDamage::noNameField},
        {"empty", "", TableDamage::badWorkbook},
        {"only the signature", good.substr(0, 8), TableDamage::badWorkbook},
        {"cut after the header", good.substr(0, 512), TableDamage::badWorkbook},
        {"cut inside the stream", good.substr(0, kWorkbookStreamAt + 40), TableDamage::badWorkbook},
        {"a FAT that loops",
         [&] {
             std::string b = good;
             // Writes 2 into one 32-bit slot after the first 512 bytes, which the case name says
             // makes a chain loop. The reader must stop with damage rather than hang.
             putWorkbookU32(b, 512 + 4 * 3, 2);
             return b;
         }(),
         TableDamage::badWorkbook},
        {"a sector size no file has",
         [&] {
             std::string b = good;
             // Sets a 16-bit header field to 30, a value the case name says no file has.
             putWorkbookU16(b, 0x1E, 30);
             return b;
         }(),
         TableDamage::badWorkbook},
        {"a stream longer than the file",
         [&] {
             std::string b = good;
             // Declares a stream length of 0xFFFFFFF0, far beyond the file's bytes, so the reader
             // must refuse it rather than allocate or read that much.
             putWorkbookU32(b, 512 * 2 + 128 + 120, 0xFFFFFFF0);
             return b;
         }(),
         TableDamage::badWorkbook},
        {"not BIFF8",
         [&] {
             std::string b = good;
             // Changes the value four bytes into the workbook stream so that its first record no
             // longer reads as BIFF8.
             putWorkbookU16(b, kWorkbookStreamAt + 4, 0x0500);
             return b;
         }(),
         TableDamage::badWorkbook},
        {"a record longer than the stream",
         [&] {
             std::string b = good;
             // Sets the first record's 16-bit length to 0xFFFF, past the end of the stream.
             putWorkbookU16(b, kWorkbookStreamAt + 2, 0xFFFF);
             return b;
         }(),
         TableDamage::badWorkbook},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readWorkbookNames(c.bytes);
        // ASSERT ends the test here, so the std::get below never meets the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<TableDamage>(read));
        EXPECT_EQ(std::get<TableDamage>(read), c.want);
    }
    // Every cut of a good workbook is damage or the names, never more.
    for (std::size_t size = 0; size < good.size(); size += 97) {
        // Sizes 0, 97, 194 and so on up to the full size. A cut may give damage, or the one
        // complete name, but never a partial or different list.
        const auto read = readWorkbookNames(good.substr(0, size));
        if (const auto* names = std::get_if<std::vector<std::u16string>>(&read)) {
            EXPECT_EQ(*names, (std::vector<std::u16string>{u"金币"}));
        }
    }
}

// The workbooks of a real pack, when their folder is at hand (never copied here).
TEST(WorkbookTable, ReadsTheRealWorkbooks) {
    const std::filesystem::path folder = samplesFolder();
    // Skips rather than fails, so the test passes on machines without the sample pack.
    if (!std::filesystem::exists(folder / "cfg_item.xls")) GTEST_SKIP() << "no sample workbooks in " << folder;
    const auto items = readWorkbookNames(bytesOf(folder / "cfg_item.xls"));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::u16string>>(items));
    const auto& itemNames = std::get<std::vector<std::u16string>>(items);
    // Its cells name 440 items below the header, though its row records declare 2,533 rows.
    EXPECT_EQ(itemNames.size(), 440U);
    // The first row below the header.
    EXPECT_EQ(itemNames.front(), u"金币");
    const auto monsters = readWorkbookNames(bytesOf(folder / "cfg_monster.xls"));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::u16string>>(monsters));
    // The monster count is only a lower bound.
    EXPECT_GT(std::get<std::vector<std::u16string>>(monsters).size(), 100U);
}

}  // namespace
